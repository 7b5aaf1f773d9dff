/*
 * Builds a screen with three lists side by side and fills them from a bundled settings dictionary.
 * Loading the screen makes the widgets, reads the two string lists and then fills each wheel by
 * asking for its row count and row titles. The lists must be read before the wheels are filled, as
 * the counts and titles come from them.
 */
#include "TestPickerViewController.h"

#include "Bundle.h"
#include "Logging.h"
#include "MeterClassifiers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

// Only names the object. The picker and its wheels stay null until viewDidLoad has run.
TestPickerViewController::TestPickerViewController(QWidget *parent)
#ifdef ZOVA_HAVE_LIVE_SCREEN
    : TestPickerBase(QString(), parent)
#else
    : TestPickerBase(parent)
#endif
{
    setObjectName(QStringLiteral("TestPickerViewController"));
}

TestPickerViewController::~TestPickerViewController() = default;

void TestPickerViewController::viewDidLoad()
{
    TestPickerBase::viewDidLoad();
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    auto *top = new QHBoxLayout;
    auto *back = new QPushButton(QStringLiteral("Back"), this);
    back->setObjectName(QStringLiteral("backButton"));
    connect(back, &QPushButton::clicked, this, [this] { backToMain(); });
    auto *title = new QLabel(QStringLiteral("<b>Picker test</b>"), this);
    title->setAlignment(Qt::AlignCenter);
    top->addWidget(back);
    top->addWidget(title, 1);
    layout->addLayout(top);

    m_testPicker = new QWidget(this);
    m_testPicker->setObjectName(QStringLiteral("testPicker"));
    auto *wheels = new QHBoxLayout(m_testPicker);
    wheels->setContentsMargins(0, 0, 0, 0);
    // The loop variable is a reference to the pointer, so each new list is stored in m_wheels
    // itself, where reloadAllComponents finds it.
    for (QListWidget *&wheel : m_wheels) {
        wheel = new QListWidget(m_testPicker);
        // The wheel is 82 pixels wide for rows of 70, which leaves room beside the text.
        wheel->setFixedWidth(int(ComponentWidth) + 12);
        wheels->addWidget(wheel);
    }
    layout->addWidget(m_testPicker, 1);

    loadLists();
    reloadAllComponents();
}

void TestPickerViewController::loadLists()
{
    // A key absent from the dictionary gives an empty map or list, and the wheel concerned then
    // has no rows.
    const QVariantMap settings = Bundle::dictionaryForResource(QStringLiteral("Setting.plist"));
    const QVariantMap params = settings.value(QStringLiteral("SettingParams")).toMap();
    m_sampleRateArray = params.value(QStringLiteral("SampleRate")).toStringList();
    m_sampleSizeArray = params.value(QStringLiteral("SampleSize")).toStringList();
    qCDebug(lcApp).noquote() << "dic =" << m_sampleRateArray << m_sampleSizeArray;
    // This loop feeds the log alone; the wheel shows the rates as their original text.
    for (const QString &rate : std::as_const(m_sampleRateArray))
        qCDebug(lcApp).noquote() << QStringLiteral("rate %1").arg(double(fractionToDecimal(rate)), 0, 'f', 6);
}

void TestPickerViewController::backToMain()
{
    dismissScreen(true);
}

float TestPickerViewController::fractionToDecimal(const QString &text) const
{
    return MeterClassifiers::fractionToDecimal(text);
}

// The first wheel has two fixed rows, the others one for each list entry. An unknown component has
// none.
int TestPickerViewController::numberOfRowsInComponent(int component) const
{
    switch (component) {
    case 0: return 2;
    case 1: return int(m_sampleRateArray.size());
    case 2: return int(m_sampleSizeArray.size());
    default: return 0;
    }
}

// A row outside the list is read as an empty string, not as an error; the first wheel gives the
// same text for any row.
QString TestPickerViewController::titleForRow(int row, int component) const
{
    switch (component) {
    case 0: return QStringLiteral("111");
    case 1: return m_sampleRateArray.value(row);
    case 2: {
        // The entry's integer value, saturated like the platform's intValue.
        const double value = MeterClassifiers::leadingNumber(m_sampleSizeArray.value(row));
        // Clamped before the cast, because converting a double outside the range of int is
        // undefined. 3000000000 becomes 2147483647, while 16.9 is cut to 16.
        return QString::number(int(std::clamp(value, double(INT_MIN), double(INT_MAX))));
    }
    default: return QString();
    }
}

void TestPickerViewController::reloadAllComponents()
{
    for (int component = 0; component < 3; ++component) {
        QListWidget *wheel = m_wheels[component];
        // Wheels are null before viewDidLoad, so an early call does nothing.
        if (!wheel)
            continue;
        // clear() deletes the old items, so a reload replaces the rows instead of adding to them.
        wheel->clear();
        for (int row = 0; row < numberOfRowsInComponent(component); ++row) {
            // Constructing the item with the wheel as parent appends it and hands over its
            // ownership.
            auto *item = new QListWidgetItem(titleForRow(row, component), wheel);
            item->setTextAlignment(Qt::AlignCenter);
            item->setSizeHint(QSize(int(ComponentWidth), int(RowHeight)));
        }
    }
}
