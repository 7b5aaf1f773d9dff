#pragma once

#include "ReverseGeocoder.h"

#include <QColor>
#include <QString>

#include <optional>

// The share composer's rules, apart from its widgets: the network by index, the counter,
// the newline rule, the Weibo posting state and the place line.
class ShareComposerModel
{
public:
    static constexpr int kLimit = 140;          // UTF-16 code units
    static constexpr int kResultShownMs = 1000;

    enum Network { Facebook = 0, Twitter = 1, Weibo = 2 };

    explicit ShareComposerModel(int titleIndex = -1) : m_titleIndex(titleIndex) {}
    int titleIndex() const { return m_titleIndex; }
    void setTitleIndex(int index) { m_titleIndex = index; }
    bool hasNetwork() const { return m_titleIndex >= Facebook && m_titleIndex <= Weibo; }
    // "FACEBOOK_SHARE_TITLE", "TWITTER_SHARE_TITLE", "WEIBO_SHARE_TITLE", or empty.
    QString titleKey() const;

    struct Counter
    {
        int remaining = kLimit;
        QString text;
        QColor color;
        bool sendEnabled = true;
    };
    // The counter for a text; its form follows the send button's title ("发送": Chinese).
    static Counter counterFor(const QString &text, const QString &sendTitle);
    // A replacement of exactly one newline ends editing instead of being typed.
    static bool acceptsReplacement(const QString &replacement) { return replacement != QLatin1String("\n"); }

    // Weibo: replies count only while a post is under way (a follow's reply changes nothing).
    void beginPost() { m_posting = true; }
    bool isPosting() const { return m_posting; }
    enum class Outcome { None, Succeeded, Failed };
    // A reply or a refusal while posting ends the post; otherwise it is ignored.
    Outcome postReply(bool succeeded);

    // The place line from a geocoder answer: the first address line of the last place that
    // has one; nullopt (leave the line as it is) on an error or an answer without lines.
    static std::optional<QString> placeLineFor(const QList<Placemark> &places, const QString &error);

private:
    int m_titleIndex;
    bool m_posting = false;
};
