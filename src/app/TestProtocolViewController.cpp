/*
 * Shows a bench screen for the meter link: it sends key frames and lists the readings that come
 * back. A key button's tag is turned into hex text, then into bytes, which go to the link manager.
 * Readings arrive through a listener and fill a headline and a log. The status line is worked out
 * afresh from the managers after connection notices, after the connect and disconnect buttons, and
 * once a second.
 */
#include "TestProtocolViewController.h"

#include "Accessory.h"
#include "AlertText.h"
#include "I18NDriver.h"
#include "StartupCheck.h"
#include "AccessoryManager.h"
#include "BTDriver.h"
#include "DeviceType.h"
#include "Logging.h"
#include "NotificationNames.h"
#include "ZPRMobileConvertor.h"
#include "ZPRMobileManager.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Limit for the readings view; past it the oldest lines drop out, so a long session does not grow
// without end.
constexpr int ReadingLogLines = 200;

// The tag ties a button to its key: it is the button's id in the group and the value keyCodeForTag
// looks up.
struct KeyButton
{
    int tag;
    const char *title;
};
// Tags must match the cases in keyCodeForTag. The order here sets the place on the grid, not the
// code sent.
constexpr KeyButton keyButtons[] = {
    {1, "MODE"}, {2, "RANGE"}, {3, "MAX/MIN"}, {4, "REL"}, {5, "HZ/PEAK"}, {6, "HOLD"},
};
} // namespace

// Each code is ff with a single bit cleared, bit tag - 1: tag 4 clears 08 and gives f7. An unknown
// tag gives an empty string.
QString TestProtocolViewController::keyCodeForTag(int tag)
{
    switch (tag) {
    case 1: return QStringLiteral("fe");
    case 2: return QStringLiteral("fd");
    case 3: return QStringLiteral("fb");
    case 4: return QStringLiteral("f7");
    case 5: return QStringLiteral("ef");
    case 6: return QStringLiteral("df");
    default: return QString();
    }
}

// Makes 15 bytes as hex text; only the fourth (02 for a short press, 22 for a long one) and the
// seventh (the key code) vary. A short press of tag 2 gives "a5 fa aa 02 11 11 fd" followed by
// eight times "11". An unknown tag would leave the seventh place blank and the frame one byte
// short.
QString TestProtocolViewController::frameTextFor(int tag, bool longPress)
{
    return QStringLiteral("a5 fa aa %1 11 11 %2 11 11 11 11 11 11 11 11")
        .arg(longPress ? QStringLiteral("22") : QStringLiteral("02"), keyCodeForTag(tag));
}

TestProtocolViewController::TestProtocolViewController(QWidget *parent) : HostedScreen(parent)
{
    setObjectName(QStringLiteral("TestProtocolViewController"));
}

TestProtocolViewController::~TestProtocolViewController()
{
    // The listener captures this, so it has to be removed before the screen is gone; a later
    // reading would otherwise call into a deleted object.
    if (m_listener)
        BTDataManager::defaultManager().removeListener(m_listener);
}

void TestProtocolViewController::viewDidLoad()
{
    HostedScreen::viewDidLoad();
    // The widgets come before the listener and the observers, so the first reading or notice
    // already has labels to write to.
    buildInterface();
    m_listener = BTDataManager::defaultManager().addListener(
        [this](const ReadingRecord &record) { dataManager(record); });
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // The model is adopted before the status is written, because the status line shows the model
    // code.
    m_observers.emplace_back(center.addObserver(Notifications::ConnectionSetup, [this](const std::any &) {
        adoptMeterModel();
        updateStatus();
    }));
    m_observers.emplace_back(center.addObserver(Notifications::ConnectionLost, [this](const std::any &) { updateStatus(); }));
    // Covers a meter that was connected before this screen opened, for which no further setup
    // notice need come.
    adoptMeterModel();
    // Meters come and go between link reports; keep the line current.
    auto *refresh = new QTimer(this);
    // The timer is a child of the screen and ends with it.
    connect(refresh, &QTimer::timeout, this, [this] { updateStatus(); });
    refresh->start(1000);
    updateStatus();
}

void TestProtocolViewController::buildInterface()
{
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    auto *top = new QHBoxLayout;
    m_backButton = new QPushButton(QStringLiteral("Back"), this);
    m_backButton->setObjectName(QStringLiteral("backButton"));
    auto *title = new QLabel(QStringLiteral("<b>Link test</b>"), this);
    title->setAlignment(Qt::AlignCenter);
    top->addWidget(m_backButton);
    top->addWidget(title, 1);
    layout->addLayout(top);

    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setWordWrap(true);
    // Rich text is needed because updateStatus can set markup made by AlertText::html.
    m_statusLabel->setTextFormat(Qt::RichText);
    layout->addWidget(m_statusLabel);

    auto *linkRow = new QHBoxLayout;
    auto *connectButton = new QPushButton(QStringLiteral("Connect"), this);
    auto *disconnectButton = new QPushButton(QStringLiteral("Disconnect"), this);
    auto *clearButton = new QPushButton(QStringLiteral("Clear"), this);
    connectButton->setObjectName(QStringLiteral("connectButton"));
    disconnectButton->setObjectName(QStringLiteral("disconnectButton"));
    clearButton->setObjectName(QStringLiteral("clearButton"));
    linkRow->addWidget(connectButton);
    linkRow->addWidget(disconnectButton);
    linkRow->addWidget(clearButton);
    layout->addLayout(linkRow);

    m_longPressSwitch = new QCheckBox(QStringLiteral("Long press"), this);
    m_longPressSwitch->setObjectName(QStringLiteral("longPressSwitch"));
    layout->addWidget(m_longPressSwitch);

    auto *keys = new QGridLayout;
    m_sendButtons = new QButtonGroup(this);
    int index = 0;
    for (const KeyButton &key : keyButtons) {
        auto *button = new QPushButton(QString::fromLatin1(key.title), this);
        button->setObjectName(QStringLiteral("sendButton%1").arg(key.tag));
        // Adding the button under its tag lets idClicked hand the tag straight to
        // sendButtonAction.
        m_sendButtons->addButton(button, key.tag);
        // Three keys to a row: the fifth key has index 4 and lands in row 1, column 1, counted
        // from 0.
        keys->addWidget(button, index / 3, index % 3);
        ++index;
    }
    layout->addLayout(keys);

    m_logTextView = new QPlainTextEdit(this);
    m_logTextView->setObjectName(QStringLiteral("logTextView"));
    m_logTextView->setReadOnly(true);
    m_logTextView->setPlaceholderText(QStringLiteral("Key frames sent"));
    m_logTextView->setMaximumHeight(90);
    layout->addWidget(m_logTextView);

    m_readingLabel = new QLabel(QStringLiteral("--"), this);
    m_readingLabel->setObjectName(QStringLiteral("readingLabel"));
    m_readingLabel->setAlignment(Qt::AlignCenter);
    QFont big = m_readingLabel->font();
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    m_readingLabel->setFont(big);
    layout->addWidget(m_readingLabel);

    m_readingsView = new QPlainTextEdit(this);
    m_readingsView->setObjectName(QStringLiteral("readingsView"));
    m_readingsView->setReadOnly(true);
    m_readingsView->setMaximumBlockCount(ReadingLogLines);
    m_readingsView->setPlaceholderText(QStringLiteral("Decoded readings"));
    // Without wrapping, a reading stays on one line and a long one is scrolled sideways.
    m_readingsView->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono = m_readingsView->font();
    // The hint helps the font matching pick a fixed-width face where no family called "monospace"
    // exists.
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(QStringLiteral("monospace"));
    mono.setPointSizeF(mono.pointSizeF() * 0.8);
    m_readingsView->setFont(mono);
    // The stretch gives this view the spare height.
    layout->addWidget(m_readingsView, 1);

    connect(m_backButton, &QPushButton::clicked, this, [this] { backButtonAction(); });
    connect(connectButton, &QPushButton::clicked, this, [this] { connectButtonAction(); });
    connect(disconnectButton, &QPushButton::clicked, this, [this] { disconnectButtonAction(); });
    connect(clearButton, &QPushButton::clicked, this, [this] { clearButtonAction(); });
    connect(m_sendButtons, &QButtonGroup::idClicked, this, [this](int tag) { sendButtonAction(tag); });
}

// Gives null before the interface is built and for a tag that no button has.
QPushButton *TestProtocolViewController::sendButton(int tag) const
{
    return m_sendButtons ? qobject_cast<QPushButton *>(m_sendButtons->button(tag)) : nullptr;
}

// The status written here is the state right after the call. A link that comes up later is shown
// by the setup notice or the next tick.
void TestProtocolViewController::connectButtonAction()
{
    BTDriver::defaultDriver().setupBTEnvironment();
    updateStatus();
}

void TestProtocolViewController::disconnectButtonAction()
{
    BTDriver::defaultDriver().destroyEnviroment();
    updateStatus();
}

void TestProtocolViewController::backButtonAction()
{
    dismissScreen(true);
}

// Builds the frame for the key with the long press box as it stands at the click, converts it to
// bytes and passes them on. One click makes one frame.
void TestProtocolViewController::sendButtonAction(int tag)
{
    const bool longPress = m_longPressSwitch && m_longPressSwitch->isChecked();
    const QString text = frameTextFor(tag, longPress);
    const std::optional<QByteArray> bytes = ZPRMobileConvertor::defaultConvertor().stringToData(text);
    // Text that does not convert is neither sent nor added to the key log; only the warning tells
    // of it.
    if (!bytes) {
        qCWarning(lcApp).noquote() << "link test: key frame does not convert:" << text;
        return;
    }
    // Dropped by the link manager when no session can take it now.
    ZPRMobileManager::defaultManager().sendData(*bytes);
    // The log lists frames handed to the link manager, so an entry does not prove that the meter
    // got the frame.
    if (m_logTextView) {
        // The whole text is set anew with the frame below it. The first entry is joined to an
        // empty text and so starts with a blank line.
        m_logTextView->setPlainText(QStringLiteral("%1\n%2").arg(m_logTextView->toPlainText(),
                                                                 QString::fromLatin1(bytes->toHex(' '))));
        // Setting the text puts the cursor back at the start; moving it to the end keeps the
        // newest frame in view.
        m_logTextView->moveCursor(QTextCursor::End);
    }
}

void TestProtocolViewController::clearButtonAction()
{
    if (m_logTextView)
        m_logTextView->clear();
}

QString TestProtocolViewController::describeReading(const ReadingRecord &record)
{
    // Value first, then what qualifies it; the full record goes to the log.
    QStringList parts;
    // The value is quoted and not trimmed, so blanks within it stay visible; a missing value shows
    // as an empty pair of quotes.
    parts << QStringLiteral("\"%1\"").arg(record.dataValue.value_or(QString()));
    // The order here is the order on the line. Blank fields are left out, and so is a text already
    // listed: value 1.234 with unit "V", function "V" and "DC" gives "1.234" in quotes, then V DC.
    for (const std::optional<QString> &text : {record.dataUnit, record.dataFun, record.dataACDC, record.dataAutosign,
                                               record.dataHoldsign, record.dataMaxsign, record.dataMinsign,
                                               record.dataPeaksign}) {
        // The 7370 gives its function as the unit too; say it once.
        if (text && !text->trimmed().isEmpty() && !parts.contains(text->trimmed()))
            parts << text->trimmed();
    }
    if (record.dataFlagDiode.value_or(false))
        parts << QStringLiteral("diode");
    if (record.dataFlagCall.value_or(false))
        parts << QStringLiteral("continuity");
    return parts.join(QLatin1Char(' '));
}

// The short form for the large label: value, unit, then the function in brackets. The function is
// left out when it is empty, the word "NULL" or the same as the unit. Value " 1.234", unit "mV"
// and function "NULL" give "1.234 mV"; function "DCV" would add "(DCV)". Only a missing value
// becomes "--"; an empty one stays empty.
QString TestProtocolViewController::readingHeadline(const ReadingRecord &record)
{
    QStringList parts;
    parts << record.dataValue.value_or(QStringLiteral("--")).trimmed();
    if (record.dataUnit && !record.dataUnit->isEmpty())
        parts << *record.dataUnit;
    if (record.dataFun && !record.dataFun->isEmpty() && record.dataFun != QLatin1String("NULL")
        && record.dataFun != record.dataUnit)
        parts << QStringLiteral("(%1)").arg(*record.dataFun);
    return parts.join(QLatin1Char(' '));
}

// Runs for each reading the listener delivers. The headline is overwritten and keeps only the
// latest, while the view below gathers the lines; the full record goes to the debug log as compact
// JSON.
void TestProtocolViewController::dataManager(const ReadingRecord &record)
{
    ++m_readingsSeen;
    const QString line = describeReading(record);
    qCDebug(lcApp).noquote() << "link test reading:"
                             << QString::fromUtf8(QJsonDocument(record.toJson()).toJson(QJsonDocument::Compact));
    if (m_readingLabel)
        m_readingLabel->setText(readingHeadline(record));
    if (m_readingsView)
        m_readingsView->appendPlainText(line);
}

void TestProtocolViewController::adoptMeterModel()
{
    // A model code other than 0 is kept, so a code set elsewhere or by an earlier meter is not
    // replaced by the one guessed from the name.
    if (devicetype.load() != 0)
        return;
    const QList<Accessory *> meters = AccessoryManager::sharedAccessoryManager().connectedAccessories();
    if (meters.isEmpty())
        return;
    // Only the first connected meter counts, the same one the status line names.
    const int model = deviceTypeForAccessoryName(meters.first()->name());
    devicetype = model;
    qCDebug(lcApp).noquote() << "link test: model code" << model << "from the meter name" << meters.first()->name();
}

// Takes nothing from the caller and reads all it shows from the managers, so it can be called at
// any time; before the label exists it does nothing.
void TestProtocolViewController::updateStatus()
{
    if (!m_statusLabel)
        return;
    const QList<Accessory *> meters = AccessoryManager::sharedAccessoryManager().connectedAccessories();
    // Kept apart from the list of meters: a meter can be connected while no session is open, and
    // the line then ends with "no session".
    const bool open = ZPRMobileManager::defaultManager().isConnected();
    if (meters.isEmpty()) {
        // Say why a configured meter is not there; otherwise how to configure one.
        const QList<AccessoryManager::UnavailableMeter> unavailable =
            AccessoryManager::sharedAccessoryManager().unavailableMeters();
        // With several unavailable meters only the first is explained.
        const QString text = unavailable.isEmpty()
            ? I18NDriver::defaultDriver().getString(QStringLiteral("Link_Test_No_Meter"))
                  .arg(AlertText::command(QStringLiteral("--meter DEVICE@NAME")))
            : StartupCheck::meterUnavailableMessage(unavailable.first().meter, unavailable.first().failure);
        // The text is shortened before it is turned into markup, so the cut cannot fall inside a
        // tag.
        m_statusLabel->setText(AlertText::html(AlertText::shortened(text)));
        return;
    }
    const Accessory *meter = meters.first();
    // The model code is the shared value as it stands now, and is 0 as long as no model has been
    // set.
    m_statusLabel->setText(QStringLiteral("%1 on %2 (model code %3): %4")
                               .arg(AlertText::elided(meter->name()), AlertText::elided(meter->devicePath()))
                               .arg(devicetype.load())
                               .arg(open ? QStringLiteral("session open") : QStringLiteral("no session")));
}
