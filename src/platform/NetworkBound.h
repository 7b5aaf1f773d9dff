#pragma once

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>

#include <chrono>

// The one bound on every reply of every client (sharing, analytics, the geocoder): an overall
// deadline counted from the start, which progress never resets (a server trickling a byte a
// second would keep Qt's transfer time-out alive for ever), and a cap on the body, checked
// against the announced length and against what arrives, whatever the transfer encoding.
// Past either the reply is marked at once and aborted on the next turn of the event loop,
// never inside a signal its client also handles (finished() then reports
// OperationCanceledError, or no error at all when the oversized body came in one go). So
// every client asks breachOf() first, in finished() and in any handler of metaDataChanged,
// and fails the reply when it names a bound.
//
// The body is read off the reply as it arrives (Qt holds at most kReadBufferBytes of it) and
// counted; a client takes it with takeBody(), never with the reply's own read functions. A
// reply that ends short of the length its head announced is marked cut, even where Qt calls
// it whole: a broken-off body is never an answer.
//
// The head is bounded by time: Qt 6.4 buffers a reply's header lines without a limit and
// shows nothing of them before metaDataChanged, which comes only once the head is complete.
// It parses them a byte at a time, about 1 to 4 MB a second, so a head that has not ended
// within headDeadline of the request having gone out whole (its body taken by the server) is
// cut; what Qt can hold is then some tens of megabytes instead of growing for as long as the
// overall deadline. Qt's network thread may not even see the abort while such a head pours
// in, so the connection that carried a reply cut there, or let go of before its head came, is
// shut down under Qt, once no live reply may be using it: ending one request never cuts
// another. Requests go out on HTTP/1.1 (prepare()), one at a time on a connection.
class NetworkBound
{
public:
    // Cut: the reply ended short of the body its head announced, though Qt called it whole.
    enum class Breach { None, Deadline, TooLarge, Cut };
    struct Limits
    {
        // Zero: the client runs a deadline of its own.
        std::chrono::milliseconds deadline{0};
        qint64 maxBodyBytes = 0;
        // From the request having gone out (with all of its body taken by the server) to the
        // end of the reply's head; zero: no bound of its own.
        std::chrono::milliseconds headDeadline{kHeadDeadline};
    };
    // A service's JSON answer runs to kilobytes; a few megabytes leave room and bound memory.
    static constexpr qint64 kApiReplyBytes = 4 << 20;
    // Every service sends its head in well under a second after the request went out.
    static constexpr std::chrono::milliseconds kHeadDeadline{10000};
    // What Qt holds of a body before the bound has read it.
    static constexpr qint64 kReadBufferBytes = 64 * 1024;

    // Every request the bound watches is made ready here right before it is sent: HTTP/1.1,
    // and a note of what each connection had sent, so that the bound tells which one the
    // request went out on. A reply to a request not prepared so is bounded all the same, but
    // its connection is never shut down.
    static QNetworkRequest prepare(QNetworkRequest request);
    // Call on the reply's thread right after sending it, before the client connects to it:
    // the bound reads the body and judges a reply before the client's handlers look at it.
    static void watch(QNetworkReply *reply, const Limits &limits);
    static Breach breachOf(const QNetworkReply *reply);
    // The body read so far (all of it once the reply finished), handed over once; empty for a
    // reply past a bound.
    static QByteArray takeBody(QNetworkReply *reply);
    // The reply was cut at a bound: whatever came of it is no answer.
    static bool breached(const QNetworkReply *reply) { return breachOf(reply) != Breach::None; }
    // The error a client reports for a breach (TimeoutError, UnknownContentError for size,
    // RemoteHostClosedError for a cut body).
    static QNetworkReply::NetworkError errorOf(Breach breach);
    // The connection broke off (reset, closed, cancelled) after the status line may have come:
    // the part of a body that arrived is no answer. HTTP error statuses are not meant.
    static bool brokeOff(const QNetworkReply *reply);
    // A short text for logs and errors ("no complete reply within 180 s", "no reply head
    // within 10 s", "the reply is larger than 4194304 bytes").
    static QString describe(const QNetworkReply *reply);
};
