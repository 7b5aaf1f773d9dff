#pragma once

#include <QString>

#include <memory>

// An error of the library: a domain, a code and what is known about it.
struct GAIError
{
    QString domain;
    int code = 0;
    QString description;
    QString filePath;
    std::shared_ptr<GAIError> underlying;

    QString toString() const;

    static GAIError errorWithCode(int code);
    static GAIError errorWithCode(int code, const QString &description);
    static GAIError errorWithCode(int code, const QString &failedFilePath, const QString &description);
    static GAIError errorWithCode(int code, const GAIError &underlying, const QString &description);
    // An error of another domain (the store's, the network's).
    static GAIError inDomain(const QString &domain, int code, const QString &description = {});
};
