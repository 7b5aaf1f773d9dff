#pragma once

#include "BTDataManager.h"
#include "HostedScreen.h"
#include "NotificationCenter.h"

#include <QByteArray>
#include <QString>

#include <vector>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// Developer screen that drives the meter link by hand: connect, disconnect, send any of the
// six remote keys as a short or long press, and watch the decoded readings. It listens to
// readings through the frame finder's listener list only: it never parses chunks itself
// (that would feed every chunk into the shared buffer twice) and never takes the reading
// receiver away from the application delegate (closing it would cut the live screen off).
class TestProtocolViewController : public HostedScreen
{
    Q_OBJECT
public:
    // Key codes by send-button tag; any other tag gives an empty code (sent as 00).
    static QString keyCodeForTag(int tag);
    // The fifteen-byte key frame text the screen sends, whatever meter is connected.
    static QString frameTextFor(int tag, bool longPress);

    explicit TestProtocolViewController(QWidget *parent = nullptr);
    ~TestProtocolViewController() override;

    void viewDidLoad() override;
    // Every orientation except upside down (codes: 1 portrait, 2 upside down, 3/4 landscape).
    bool shouldAutorotateToInterfaceOrientation(int orientation) const { return orientation != 2; }

    void connectButtonAction();
    void disconnectButtonAction();
    void backButtonAction();
    // Builds the key frame for the tag and the long-press switch, sends it and logs it.
    void sendButtonAction(int tag);
    void clearButtonAction();
    // Listener of the frame finder: shows and logs one reading.
    void dataManager(const ReadingRecord &record);

    QCheckBox *longPressSwitch() const { return m_longPressSwitch; }
    QPlainTextEdit *logTextView() const { return m_logTextView; }
    QPlainTextEdit *readingsView() const { return m_readingsView; }
    QLabel *readingLabel() const { return m_readingLabel; }
    QLabel *statusLabel() const { return m_statusLabel; }
    QPushButton *sendButton(int tag) const;
    QPushButton *backButton() const { return m_backButton; }
    int readingsSeen() const { return m_readingsSeen; }

    // One reading as a line of the readings log.
    static QString describeReading(const ReadingRecord &record);
    static QString readingHeadline(const ReadingRecord &record);

    // The live screen sets the model code from the meter's name. While nothing has set it
    // yet (0), this screen does, so frames of the connected meter decode here too.
    void adoptMeterModel();

private:
    void buildInterface();
    void updateStatus();

    QCheckBox *m_longPressSwitch = nullptr;
    QPlainTextEdit *m_logTextView = nullptr;
    QPlainTextEdit *m_readingsView = nullptr;
    QLabel *m_readingLabel = nullptr;
    QLabel *m_statusLabel = nullptr;
    QButtonGroup *m_sendButtons = nullptr;
    QPushButton *m_backButton = nullptr;
    BTDataManager::ListenerId m_listener = 0;
    std::vector<ObserverToken> m_observers;
    int m_readingsSeen = 0;
};
