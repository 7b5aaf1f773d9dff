/*
 * Tests the mail dialog from building a message to reporting how it ended. Built messages are
 * checked twice: by the small MIME splitter below, and by Python's email parser, so that a mistake
 * shared by writer and splitter still shows. Sending is checked with a shell script in place of
 * sendmail, which leaves its input in a temporary directory, or with an empty search path that
 * makes the composer write to the Outbox. The scripted answerer, the search path, the environment
 * and the Outbox outlast a single composer, so the fixture clears the answerer, path and Outbox
 * around each test.
 */
#include "MailComposer.h"
#include "EventWait.h"

#include "AppPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProgressBar>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A built message taken apart: headers of the whole, and each MIME section's headers and
// decoded body.
struct Section
{
    // Keyed by lower-case header name, as parseHeaders stores them, so lookups must be in lower
    // case too.
    QMap<QByteArray, QByteArray> headers;
    QByteArray body;
};

// Splits a header block into names and values. A line that starts with a space or tab continues
// the header before it and is appended without its leading blanks, so "a;" followed by " b" gives
// "a;b". A name that occurs twice keeps its last value.
QMap<QByteArray, QByteArray> parseHeaders(const QByteArray &block)
{
    QMap<QByteArray, QByteArray> headers;
    QByteArray last;
    for (const QByteArray &line : block.split('\n')) {
        const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
        if (l.isEmpty())
            continue;
        // Without an earlier header there is nothing to continue, so such a line falls through and
        // is read as a header of its own.
        if ((l.startsWith(' ') || l.startsWith('\t')) && !last.isEmpty()) {
            headers[last] += l.trimmed();
            continue;
        }
        const qsizetype colon = l.indexOf(':');
        last = l.left(colon).toLower();
        headers[last] = l.mid(colon + 1).trimmed();
    }
    return headers;
}

// Cuts the message at its first blank line, returns the headers above it through `top`, and splits
// the rest at the boundary named in Content-Type. Bodies are decoded as base64 whatever the part's
// headers say, so it suits only messages whose bodies are all encoded that way.
QList<Section> parseSections(const QByteArray &message, QMap<QByteArray, QByteArray> &top)
{
    const qsizetype split = message.indexOf("\r\n\r\n");
    top = parseHeaders(message.left(split));
    const QByteArray rest = message.mid(split + 4);
    QList<Section> sections;
    const QRegularExpression re(QStringLiteral("boundary=\"([^\"]+)\""));
    const auto m = re.match(QString::fromLatin1(top.value("content-type")));
    const auto decode = [](const QByteArray &raw) {
        QByteArray joined = raw;
        joined.replace("\r\n", "");
        return QByteArray::fromBase64(joined);
    };
    // No boundary means a message of one part: the whole rest is its body, and the top headers
    // serve as its headers.
    if (!m.hasMatch()) {
        sections.append({top, decode(rest)});
        return sections;
    }
    const QByteArray delimiter = "--" + m.captured(1).toLatin1();
    qsizetype at = rest.indexOf(delimiter);
    while (at >= 0) {
        const qsizetype start = at + delimiter.size();
        // The last delimiter is followed by "--" and opens no further part.
        if (rest.mid(start, 2) == "--")
            break;
        const qsizetype next = rest.indexOf(delimiter, start);
        // The 2 skips the line break after the delimiter. With a delimiter ending at 40 and the
        // next one at 100, the chunk starts at 42 and takes 58 bytes, up to 100.
        const QByteArray chunk = rest.mid(start + 2, next - start - 2);
        const qsizetype headEnd = chunk.indexOf("\r\n\r\n");
        sections.append({parseHeaders(chunk.left(headEnd)), decode(chunk.mid(headEnd + 4))});
        at = next;
    }
    return sections;
}

// A stand-in `sendmail` that keeps what it was given and exits with `status`.
QString writeSendmail(const QTemporaryDir &dir, int status)
{
    const QString path = dir.filePath(QStringLiteral("sendmail"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // The script leaves its arguments in `args` and its standard input in `message`, which lets a
    // test see whether it ran and with what. The line it writes to standard error is the text a
    // failed send is expected to show. `cat` reads to the end of input, so the script finishes
    // only after the sender closes its side.
    f.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1/args'\ncat > '%1/message'\necho 'no relay' >&2\nexit %2\n")
                .arg(dir.path())
                .arg(status)
                .toUtf8());
    f.close();
    // The file needs the execute bit to be found and started as a program.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Reads each message with Python's own RFC 5322 parser and gives, per message, its Date as
// ISO 8601 (empty when unreadable), the defects found anywhere, its subject and attachment
// names. None when python3 is not installed.
std::optional<QJsonArray> readByPython(const QList<QByteArray> &messages)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        return std::nullopt;
    // Messages arrive as one base64 word per line, so their own line breaks and blanks cannot be
    // mistaken for the separators that split() looks for. Defects are gathered from every part and
    // from the Date header, which keeps its own list.
    static const char script[] = R"(
import base64, email.parser, email.policy, json, sys
out = []
for line in sys.stdin.read().split():
    msg = email.parser.BytesParser(policy=email.policy.default).parsebytes(base64.b64decode(line))
    defects = [type(d).__name__ for part in msg.walk() for d in part.defects]
    date = msg['Date']
    defects += [type(d).__name__ for d in getattr(date, 'defects', ())]
    when = getattr(date, 'datetime', None)
    out.append({'date': when.isoformat() if when else '', 'defects': defects, 'subject': str(msg['Subject']),
                'files': [p.get_filename() for p in msg.iter_attachments()],
                'texts': [{'charset': p.get_content_charset(), 'text': p.get_content()}
                          for p in msg.iter_attachments() if p.get_content_maintype() == 'text']})
print(json.dumps(out))
)";
    QProcess process;
    process.start(python, {QStringLiteral("-c"), QString::fromLatin1(script)});
    QByteArray input;
    for (const QByteArray &m : messages)
        input += m.toBase64() + '\n';
    process.write(input);
    // The script reads until the end of its input. With the channel left open it would wait until
    // the time limit below.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << process.readAllStandardError().toStdString();
        // An empty array, not nullopt: callers skip on nullopt, while a parser that failed to run
        // must count as a failure. Their size check then stops them.
        return QJsonArray();
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).array();
}

// Installs a scripted answer for the composers opened during its lifetime: the callback gets the
// composer, may fill it in, and returns true to send or false to cancel. The answerer is shared by
// all composers, so two of these must not overlap. The destructor also runs when an ASSERT leaves
// the test early, and it resets the sendmail search path too, so a loop has to set that path again
// in each round.
struct Scripted
{
    explicit Scripted(std::function<bool(MailComposer *)> answer)
    {
        MailComposer::setTestAnswerer(std::move(answer));
    }
    ~Scripted()
    {
        MailComposer::setTestAnswerer({});
        MailComposer::setSendmailSearchPath({});
    }
};

// Each case starts with no Outbox, no sendmail search path and no scripted answer, and
// leaves none behind: a mail an earlier case saved must not count in a later one.
class MailComposerTest : public ::testing::Test
{
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear()
    {
        MailComposer::setTestAnswerer({});
        MailComposer::setSendmailSearchPath({});
        QDir(AppPaths::documents() + QStringLiteral("/Outbox")).removeRecursively();
    }
};

} // namespace

TEST_F(MailComposerTest, MessageCarriesHeadersBodyAndEachAttachmentIntact)
{
    QTemporaryDir files;
    const QByteArray csv("a,b\r\n1,2\r\n");
    QFile f(files.filePath("export.csv"));
    f.open(QIODevice::WriteOnly);
    f.write(csv);
    f.close();
    QByteArray binary;
    // 7 and 256 have no common factor, so the values run through all 256 bytes before repeating.
    // The 3000 bytes thus include NUL, CR and LF, which an attachment must carry unchanged.
    for (int i = 0; i < 3000; ++i)
        binary.append(char(i * 7));

    MailComposer c;
    c.setToRecipients({"a@example.com", "b@example.com\r\nBcc: evil@example.com"});
    c.setSubject(QStringLiteral("Messwerte \u4eea\u8868 \u2013 Pump A"));
    // A line holding a single dot can mean the end of the message to sendmail, so the body has one
    // to show that it comes back whole.
    c.setMessageBody(QStringLiteral("Hello\n.\nend \u00e9"), false);
    c.addAttachmentData(binary, "image/png", "photo.png");
    c.addAttachmentFile(f.fileName(), "text/csv", "say \"hi\".csv");
    const QByteArray message = c.buildMessage();
    ASSERT_FALSE(message.isEmpty());

    QMap<QByteArray, QByteArray> top;
    const QList<Section> sections = parseSections(message, top);
    // A line break in a recipient cannot add a header.
    EXPECT_FALSE(top.contains("bcc"));
    // CR and LF each turn into a space, hence the two blanks before "Bcc:". The text stays inside
    // the To value.
    EXPECT_EQ(top.value("to"), "a@example.com, b@example.com  Bcc: evil@example.com");
    EXPECT_EQ(top.value("mime-version"), "1.0");
    EXPECT_TRUE(top.contains("date"));
    EXPECT_TRUE(top.value("content-type").startsWith("multipart/mixed"));
    // Non-ASCII subjects travel as encoded words and decode back.
    QByteArray subject;
    for (const QString &word : QString::fromLatin1(top.value("subject")).split(u' ', Qt::SkipEmptyParts)) {
        ASSERT_TRUE(word.startsWith("=?UTF-8?B?")) << word.toStdString();
        // "=?UTF-8?B?" is 10 characters and the closing "?=" is 2, so size - 12 leaves the base64
        // text. Bytes are collected first and read as UTF-8 once at the end, so a character
        // divided between two words would still decode.
        subject += QByteArray::fromBase64(word.mid(10, word.size() - 12).toLatin1());
    }
    EXPECT_EQ(QString::fromUtf8(subject), QStringLiteral("Messwerte \u4eea\u8868 \u2013 Pump A"));

    // The text body comes first, then the two attachments.
    ASSERT_EQ(sections.size(), 3);
    EXPECT_TRUE(sections[0].headers.value("content-type").startsWith("text/plain"));
    EXPECT_EQ(QString::fromUtf8(sections[0].body), QStringLiteral("Hello\n.\nend \u00e9"));
    EXPECT_EQ(sections[1].headers.value("content-type"), "image/png; name=\"photo.png\"");
    EXPECT_EQ(sections[1].headers.value("content-disposition"), "attachment; filename=\"photo.png\"");
    EXPECT_EQ(sections[1].body, binary);
    // A text attachment gains a charset, which the image above does not, and quotes in the name
    // are escaped with a backslash.
    EXPECT_EQ(sections[2].headers.value("content-type"), "text/csv; charset=UTF-8; name=\"say \\\"hi\\\".csv\"");
    EXPECT_EQ(sections[2].headers.value("content-disposition"), "attachment; filename=\"say \\\"hi\\\".csv\"");
    EXPECT_EQ(sections[2].body, csv);
    // Every line stays within the length mail servers accept.
    for (const QByteArray &line : message.split('\n'))
        EXPECT_LE(line.size(), 78);
}

// Every mail names its sender: the address the user set ($EMAIL), else user@host; a line
// break in the set address cannot add a header.
TEST_F(MailComposerTest, EveryMailHasAFromHeader)
{
    // Environment variables belong to the whole process, so the values are kept here to be put
    // back after the cases.
    const QByteArray saved = qgetenv("EMAIL");
    const QByteArray savedUser = qgetenv("USER");
    struct Case
    {
        const char *what;
        // nullopt removes the variable, which is not the same as setting it to an empty value.
        std::optional<QByteArray> email;
        QByteArray user;
        QByteArray from; // empty: user@<this host>
    };
    const Case cases[] = {
        {"set address", QByteArray("Ada <ada@example.com>"), "ada", "Ada <ada@example.com>"},
        {"no address: user@host", std::nullopt, "technician", ""},
        {"a line break cannot add a header", QByteArray("ada@example.com\r\nBcc: evil@example.com"), "ada",
         "ada@example.com  Bcc: evil@example.com"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.email)
            qputenv("EMAIL", *c.email);
        else
            qunsetenv("EMAIL");
        qputenv("USER", c.user);
        MailComposer composer;
        composer.setToRecipients({"a@example.com"});
        composer.setSubject(QStringLiteral("Pump A"));
        composer.setMessageBody(QStringLiteral("Hello"), false);
        QMap<QByteArray, QByteArray> top;
        parseSections(composer.buildMessage(), top);
        EXPECT_FALSE(top.contains("bcc"));
        ASSERT_TRUE(top.contains("from"));
        // The host name depends on the machine, so the check covers only the user name, the "@"
        // and that something follows it.
        if (c.from.isEmpty()) {
            EXPECT_TRUE(top.value("from").startsWith(c.user + "@")) << top.value("from").toStdString();
            EXPECT_GT(top.value("from").size(), c.user.size() + 1);
        } else {
            EXPECT_EQ(top.value("from"), c.from);
        }
    }
    // A null array means the variable was not set at all; an empty but set value is written back
    // as it was.
    if (saved.isNull())
        qunsetenv("EMAIL");
    else
        qputenv("EMAIL", saved);
    qputenv("USER", savedUser);
}

TEST_F(MailComposerTest, DateHeaderIsReadByAnIndependentParserEastAndWestOfUtc)
{
    // The local time is the same in each case and only the offset changes. 5 h 45 min is 20700 s
    // and must be written +0545. For -1800 s the hour part is 0, which has no sign of its own, so
    // the minus must come from the whole offset.
    const struct
    {
        int offsetSeconds;
        const char *header;
        const char *iso;
    } cases[] = {
        {0, "Sat, 12 Dec 2026 17:26:41 +0000", "2026-12-12T17:26:41+00:00"},
        {5 * 3600 + 45 * 60, "Sat, 12 Dec 2026 17:26:41 +0545", "2026-12-12T17:26:41+05:45"},
        {14 * 3600, "Sat, 12 Dec 2026 17:26:41 +1400", "2026-12-12T17:26:41+14:00"},
        {-3 * 3600, "Sat, 12 Dec 2026 17:26:41 -0300", "2026-12-12T17:26:41-03:00"},
        // Less than an hour west: the sign is all that marks it.
        {-30 * 60, "Sat, 12 Dec 2026 17:26:41 -0030", "2026-12-12T17:26:41-00:30"},
        {-(9 * 3600 + 30 * 60), "Sat, 12 Dec 2026 17:26:41 -0930", "2026-12-12T17:26:41-09:30"},
    };
    QList<QByteArray> messages;
    for (const auto &c : cases) {
        const QDateTime when(QDate(2026, 12, 12), QTime(17, 26, 41), QTimeZone(c.offsetSeconds));
        EXPECT_EQ(MailComposer::dateHeader(when).toStdString(), c.header);
        // Just enough of a message for the parser: a date, a subject and a body.
        messages << "Date: " + MailComposer::dateHeader(when) + "\r\nSubject: x\r\n\r\nbody\r\n";
    }
    const std::optional<QJsonArray> read = readByPython(messages);
    // Only the second opinion is skipped without Python; the header texts above have been compared
    // by then.
    if (!read)
        GTEST_SKIP() << "python3 is not installed";
    ASSERT_EQ(read->size(), std::size(cases));
    // The script answers in the order of its input, so index i belongs to cases[i].
    for (qsizetype i = 0; i < read->size(); ++i) {
        SCOPED_TRACE(cases[i].header);
        const QJsonObject r = read->at(i).toObject();
        EXPECT_EQ(r.value("date").toString(), QString::fromLatin1(cases[i].iso));
        EXPECT_TRUE(r.value("defects").toArray().isEmpty()) << QJsonDocument(r).toJson().toStdString();
    }
}

TEST_F(MailComposerTest, WholeMessageIsReadWithoutDefectsByAnIndependentParser)
{
    // An export as the app mails it: a UTF-8 file with a Chinese name and values.
    QTemporaryDir files;
    const QString csv = QStringLiteral("\u540d\u79f0,\u503c\r\n\u6cf5\u7ad9A,3.301 V\r\n");
    QFile f(files.filePath("export.csv"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(csv.toUtf8());
    f.close();
    MailComposer c;
    c.setToRecipients({"tech@example.com"});
    c.setSubject(QStringLiteral("Messwerte \u4eea\u8868"));
    c.setMessageBody(QStringLiteral("Hello \u00e9"), false);
    c.addAttachmentData(QByteArray(5000, 'x'), "image/png", "photo.png");
    c.addAttachmentData("a,b\r\n", "text/csv", QStringLiteral("\u4eea\u8868.csv"));
    c.addAttachmentFile(f.fileName(), "text/csv", QStringLiteral("\u6cf5\u7ad9A.csv"));
    // A long name goes in RFC 2231 pieces: each line stays short and the name whole.
    const QString longName = QStringLiteral("\u6cf5\u7ad9A ").repeated(12) + QStringLiteral(".csv");
    // Percent-encoded, each Chinese character takes nine characters. The 24 in this name alone
    // come to 216, far beyond the 78 allowed per line, so the name has to be divided.
    c.addAttachmentData("x\r\n", "text/csv", longName);
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const QByteArray message = c.buildMessage();
    const std::optional<QJsonArray> read = readByPython({message});
    if (!read)
        GTEST_SKIP() << "python3 is not installed";
    ASSERT_EQ(read->size(), 1);
    const QJsonObject r = read->first().toObject();
    EXPECT_TRUE(r.value("defects").toArray().isEmpty()) << QJsonDocument(r).toJson().toStdString();
    const QDateTime date = QDateTime::fromString(r.value("date").toString(), Qt::ISODate);
    ASSERT_TRUE(date.isValid()) << r.value("date").toString().toStdString();
    // The header holds whole seconds, so the lower bound drops its milliseconds. For a test begun
    // at 10:00:06.700, `before` is 10:00:05.700 and the bound 10:00:05.000.
    EXPECT_GE(date, before.addMSecs(-before.time().msec()));
    EXPECT_LE(date, QDateTime::currentDateTime().addSecs(1));
    EXPECT_EQ(r.value("subject").toString(), QStringLiteral("Messwerte \u4eea\u8868"));
    // Attachments given as data come before those given as files, whatever the order of the calls:
    // the export was added third but stands last.
    EXPECT_EQ(r.value("files").toArray(),
              (QJsonArray{"photo.png", QStringLiteral("\u4eea\u8868.csv"), longName, QStringLiteral("\u6cf5\u7ad9A.csv")}));
    // Splitting at LF leaves the CR on the line, so it counts towards the 78.
    for (const QByteArray &line : message.split('\n'))
        EXPECT_LE(line.size(), 78) << line.toStdString();
    // Read as UTF-8 because the part says so, the values come back exactly.
    const QJsonArray texts = r.value("texts").toArray();
    // The image is not text and the message body is not an attachment, which leaves the three CSV
    // parts. The export from the file is again the last.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[2].toObject().value("charset").toString(), "utf-8");
    EXPECT_EQ(texts[2].toObject().value("text").toString(), csv);
}

TEST_F(MailComposerTest, SendReportsSentOnlyWhenSendmailSucceeds)
{
    // `runs` tells apart two failures with the same result: sendmail started and returned an
    // error, or was not started.
    struct Case { int status; MailComposer::Result result; bool recipient; bool runs; };
    const Case cases[] = {
        {0, MailComposer::Result::Sent, true, true},
        {1, MailComposer::Result::Failed, true, true},
        {75, MailComposer::Result::Failed, true, true},
        // Without a recipient sendmail -t has nowhere to send: it is not even started.
        {0, MailComposer::Result::Failed, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        QTemporaryDir bin;
        writeSendmail(bin, c.status);
        MailComposer::setSendmailSearchPath({bin.path()});
        Scripted script([&](MailComposer *composer) {
            if (c.recipient)
                composer->setToRecipients({"tech@example.com"});
            return true;
        });
        // The composer deletes itself when it closes. The QPointer turns null at that moment,
        // where a plain pointer would dangle, and the last check of the round relies on it.
        QPointer<MailComposer> composer = new MailComposer;
        composer->setAttribute(Qt::WA_DeleteOnClose);
        composer->addAttachmentData("PNG", "image/png", "photo.png");
        // The spy has to exist before open(), or it could miss the result. open() returns at once,
        // and wait() then runs the event loop until the signal comes.
        QSignalSpy finished(composer.data(), &MailComposer::didFinishWithResult);
        composer->open();
        ASSERT_TRUE(finished.wait(20000));
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.first().at(0).value<MailComposer::Result>(), c.result);
        // With a scripted answer a failed send ends the dialog and reports the reason as the
        // second argument. The next test covers the dialog shown to a user, which stays open
        // instead.
        if (c.result == MailComposer::Result::Failed) {
            EXPECT_FALSE(finished.first().at(1).toString().isEmpty());
        }
        // Only the script writes this file, so its presence shows whether sendmail was started.
        EXPECT_EQ(QFile::exists(bin.filePath("message")), c.runs);
        if (c.runs) {
            QFile args(bin.filePath("args"));
            args.open(QIODevice::ReadOnly);
            EXPECT_TRUE(args.readAll().startsWith("-t"));
        }
        // Nothing falls back to the Outbox once a sendmail is there.
        EXPECT_FALSE(QDir(AppPaths::documents() + "/Outbox").exists());
        // Deletion on close is deferred to the event loop, so the composer may outlive the signal
        // for a moment.
        QTRY_VERIFY_WITH_TIMEOUT(composer.isNull(), kEventWaitMs);
    }
}

TEST_F(MailComposerTest, FailedSendKeepsTheDialogOpenWithTheError)
{
    QTemporaryDir bin;
    writeSendmail(bin, 1);
    MailComposer::setSendmailSearchPath({bin.path()});
    MailComposer c;
    c.setToRecipients({"tech@example.com"});
    QSignalSpy finished(&c, &MailComposer::didFinishWithResult);
    c.show();
    c.send();
    // No result is emitted while the dialog stays open, so the test waits for the error text
    // instead of the signal.
    QTRY_VERIFY_WITH_TIMEOUT(!c.lastError().isEmpty(), kEventWaitMs);
    EXPECT_TRUE(c.isVisible());
    EXPECT_EQ(finished.count(), 0);
    // The text comes from the script's standard error, which shows that the user gets sendmail's
    // own words.
    EXPECT_TRUE(c.lastError().contains("no relay"));
    // Leaving afterwards reports the failure, not a plain cancel.
    c.reject();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.first().at(0).value<MailComposer::Result>(), MailComposer::Result::Failed);
    EXPECT_FALSE(c.isVisible());
    MailComposer::setSendmailSearchPath({});
}

TEST_F(MailComposerTest, WithoutSendmailTheMailIsSavedToTheOutbox)
{
    QTemporaryDir empty;
    // An empty directory as the search path hides a sendmail that the machine may have installed.
    MailComposer::setSendmailSearchPath({empty.path()});
    // Two rounds with the same subject, normally within one second, so that the file names would
    // clash if they rested on the time alone.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        MailComposer c;
        c.setSubject("Reading");
        c.addAttachmentData("PNG", "image/png", "photo.png");
        QSignalSpy finished(&c, &MailComposer::didFinishWithResult);
        c.show();
        c.send();
        // Built and written off the window's thread: the dialog says it works meanwhile.
        EXPECT_TRUE(c.savedPath().isEmpty());
        EXPECT_TRUE(c.findChild<QProgressBar *>()->isVisible());
        c.reject(); // nothing to cancel while the file may be half written
        EXPECT_TRUE(c.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!c.savedPath().isEmpty(), kEventWaitMs);
        const QString path = c.savedPath();
        EXPECT_FALSE(c.findChild<QProgressBar *>()->isVisible());
        EXPECT_EQ(QFileInfo(path).dir().absolutePath(), QDir(AppPaths::documents() + "/Outbox").absolutePath());
        EXPECT_TRUE(path.endsWith(".eml"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QMap<QByteArray, QByteArray> top;
        const QList<Section> sections = parseSections(file.readAll(), top);
        EXPECT_EQ(top.value("subject"), "Reading");
        // No body was set, yet the text part is present, so the attachment is at index 1.
        ASSERT_EQ(sections.size(), 2);
        EXPECT_EQ(sections[1].body, "PNG");
        // The dialog stays to name the file, and the result waits until the notice is closed.
        EXPECT_TRUE(c.isVisible());
        EXPECT_TRUE(c.notice().endsWith(QDir::toNativeSeparators(path))) << c.notice().toStdString();
        EXPECT_EQ(finished.count(), 0);
        c.send(); // a second press sends nothing more
        c.reject();
        EXPECT_FALSE(c.isVisible());
        // Exactly one result, although send() was pressed twice and reject() was called twice.
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.first().at(0).value<MailComposer::Result>(), MailComposer::Result::Saved);
        // The second argument depends on the result: the path of the file for Saved, the reason
        // for Failed.
        EXPECT_EQ(finished.first().at(1).toString(), path);
    }
    // Two mails in the same second are two files.
    EXPECT_EQ(QDir(AppPaths::documents() + "/Outbox").entryList({"*.eml"}).size(), 2);
    MailComposer::setSendmailSearchPath({});
}

TEST_F(MailComposerTest, CancelAndUnreadableAttachmentNeverReportSent)
{
    QTemporaryDir empty;
    MailComposer::setSendmailSearchPath({empty.path()});
    {
        Scripted script([](MailComposer *) { return false; });
        MailComposer c;
        QSignalSpy finished(&c, &MailComposer::didFinishWithResult);
        c.exec();
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.first().at(0).value<MailComposer::Result>(), MailComposer::Result::Cancelled);
    }
    {
        Scripted script([](MailComposer *) { return true; });
        const QString outbox = AppPaths::documents() + "/Outbox";
        // Counted before and after, so the check is that this send adds no file, not that the
        // Outbox is empty.
        const qsizetype before = QDir(outbox).entryList({"*.eml"}).size();
        MailComposer c;
        // The file was never created. The error is expected from the send, and it must name the
        // attachment.
        c.addAttachmentFile(empty.filePath("gone.csv"), "text/csv", "gone.csv");
        QSignalSpy finished(&c, &MailComposer::didFinishWithResult);
        c.exec();
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.first().at(0).value<MailComposer::Result>(), MailComposer::Result::Failed);
        EXPECT_TRUE(finished.first().at(1).toString().contains("gone.csv"));
        EXPECT_EQ(QDir(outbox).entryList({"*.eml"}).size(), before);
    }
}

TEST_F(MailComposerTest, ScreenshotOfTheComposer)
{
    QTemporaryDir empty;
    MailComposer::setSendmailSearchPath({empty.path()});
    MailComposer c;
    c.addAttachmentData(QByteArray(23000, 'x'), "image/png", "photo.png");
    c.show();
    QDir dir(QCoreApplication::applicationDirPath() + "/../screenshots");
    // Creates the directory itself when it is missing; saving the image does not create it.
    dir.mkpath(".");
    EXPECT_TRUE(c.grab().save(dir.filePath("mail-composer.png")));
    c.send();
    // The second picture is meant to show the saved notice, so it must wait until the file is
    // written.
    QTRY_VERIFY_WITH_TIMEOUT(!c.savedPath().isEmpty(), kEventWaitMs);
    EXPECT_TRUE(c.grab().save(dir.filePath("mail-composer-saved.png")));
    MailComposer::setSendmailSearchPath({});
}

TEST_F(MailComposerTest, SendmailIsFoundOnThePath)
{
    QTemporaryDir bin;
    writeSendmail(bin, 0);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit());
    Scripted script([](MailComposer *composer) {
        composer->setToRecipients({"tech@example.com"});
        return true;
    });
    MailComposer c;
    QSignalSpy finished(&c, &MailComposer::didFinishWithResult);
    c.exec();
    // Restored before the first check, because a failing ASSERT returns at once and would leave
    // the changed PATH to later tests.
    qputenv("PATH", path);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.first().at(0).value<MailComposer::Result>(), MailComposer::Result::Sent);
    // The shell creates the file for the redirection before it runs `cat`, so its presence shows
    // that the script was started, not what it received.
    EXPECT_TRUE(QFile::exists(bin.filePath("message")));
}

// Opened over the app's window, the composer sits centred on it, wherever the window is.
TEST_F(MailComposerTest, OpensCentredOverItsWindow)
{
    // Two positions, because a dialog centred on the screen could match one window by chance but
    // not both.
    for (const QPoint at : {QPoint(0, 0), QPoint(200, 40)}) {
        SCOPED_TRACE(at.x());
        QWidget window;
        window.setGeometry(QRect(at, QSize(320, 568)));
        window.show();
        auto *c = new MailComposer(&window);
        c->addAttachmentData(QByteArray(23000, 'x'), "image/png", "photo.png");
        c->open();
        QCoreApplication::processEvents();
        // Frames are compared, not inner areas, so title bars and borders count. One pixel of
        // difference is allowed because centres are whole numbers: for an even width the exact
        // middle falls between two pixels.
        EXPECT_LE(std::abs(c->frameGeometry().center().x() - window.frameGeometry().center().x()), 1)
            << c->frameGeometry().x() << " " << c->frameGeometry().width();
        EXPECT_LE(std::abs(c->frameGeometry().center().y() - window.frameGeometry().center().y()), 1);
        c->reject();
        // The window is the composer's parent and would delete it as well. Deleting it first takes
        // it off the window's list of children, so it is destroyed once.
        delete c;
    }
}
