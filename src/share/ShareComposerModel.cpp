/*
 * Works out what the share composer shows and allows, without touching widgets. The counter and
 * the place line are computed from their arguments alone; the title key and the posting state
 * depend on the model's own fields.
 */
#include "ShareComposerModel.h"

#include "AppStyle.h"

QString ShareComposerModel::titleKey() const
{
    switch (m_titleIndex) {
    case Facebook:
        return QStringLiteral("FACEBOOK_SHARE_TITLE");
    case Twitter:
        return QStringLiteral("TWITTER_SHARE_TITLE");
    case Weibo:
        return QStringLiteral("WEIBO_SHARE_TITLE");
    default:
        return {};
    }
}

ShareComposerModel::Counter ShareComposerModel::counterFor(const QString &text, const QString &sendTitle)
{
    Counter c;
    const int n = int(text.size()); // UTF-16 units: a character beyond the BMP counts 2
    // Goes negative past the limit: 140 units leave 0 and may be sent, 150 leave -10, turn the
    // colour to Danger and disable sending.
    c.remaining = kLimit - n;
    c.sendEnabled = n <= kLimit;
    c.color = AppStyle::color(n <= kLimit ? AppStyle::Caption : AppStyle::Danger);
    c.text = sendTitle == QStringLiteral("发送") ? QStringLiteral("还可输入 %1 字").arg(c.remaining)
                                                 : QStringLiteral("%1 Lefted").arg(c.remaining);
    return c;
}

ShareComposerModel::Outcome ShareComposerModel::postReply(bool succeeded)
{
    if (!m_posting)
        return Outcome::None;
    // Cleared before returning, so a second reply to the same post gives Outcome::None.
    m_posting = false;
    return succeeded ? Outcome::Succeeded : Outcome::Failed;
}

std::optional<QString> ShareComposerModel::placeLineFor(const QList<Placemark> &places, const QString &error)
{
    if (!error.isEmpty())
        return std::nullopt;
    // Later places overwrite earlier ones: lines {A, B}, {C}, {} give C.
    std::optional<QString> line;
    for (const Placemark &place : places)
        if (!place.formattedAddressLines.isEmpty())
            line = place.formattedAddressLines.first();
    return line;
}
