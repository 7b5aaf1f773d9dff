/*
 * Stands in for the receiver of a connector's reports and keeps their values and counts. Each
 * report is stored before its hook runs, so a hook can read the record or tear the connector down
 * from inside the call.
 */
#pragma once

#include "ZPRMobileConnectResponseProtocol.h"

#include <QByteArray>
#include <QList>

#include <functional>

// Records what a connector reports; optional hooks run inside a report.
struct ResponseRecorder : ZPRMobileConnectResponseProtocol
{
    void setupConnectionSuccessful(bool connected) override
    {
        setups << connected;
        if (onSetup)
            onSetup(connected);
    }
    void receiveData(const QByteArray &bytes) override
    {
        // A deep copy, which stays readable after the connector drops its buffer.
        chunks << QByteArray(bytes.constData(), bytes.size());
        // Noted separately because the copy of a null array is empty but no longer null.
        chunkWasNull << bytes.isNull();
        if (onData)
            onData(bytes);
    }
    void connectionWasDisconnected() override
    {
        ++disconnects;
        if (onDisconnect)
            onDisconnect();
    }
    void connectionWasFailed() override
    {
        ++failures;
        if (onFailure)
            onFailure();
    }

    QByteArray allData() const
    {
        QByteArray all;
        for (const QByteArray &chunk : chunks)
            all += chunk;
        return all;
    }

    QList<bool> setups;
    QList<QByteArray> chunks;
    QList<bool> chunkWasNull;
    int disconnects = 0;
    int failures = 0;
    std::function<void(bool)> onSetup;
    std::function<void(const QByteArray &)> onData;
    std::function<void()> onDisconnect;
    std::function<void()> onFailure;
};
