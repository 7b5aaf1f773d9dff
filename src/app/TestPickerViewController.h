#pragma once

#include <QStringList>

#ifdef ZOVA_HAVE_LIVE_SCREEN
#include "ZOVARootController.h"
using TestPickerBase = ZOVARootController;
#else
#include "HostedScreen.h"
using TestPickerBase = HostedScreen;
#endif

class QListWidget;
class QPushButton;
class QWidget;

// Developer screen that shows the recording parameter lists of "Setting.plist" (sample
// rates and sample sizes) in a three-wheel picker; reached only from the developer menu.
class TestPickerViewController : public TestPickerBase
{
    Q_OBJECT
public:
    static constexpr double RowHeight = 45.0;
    static constexpr double ComponentWidth = 70.0;

    explicit TestPickerViewController(QWidget *parent = nullptr);
    ~TestPickerViewController() override;

    void viewDidLoad() override;
    void backToMain();
    // Portrait only (code 1).
#ifdef ZOVA_HAVE_LIVE_SCREEN
    bool shouldAutorotateToInterfaceOrientation(int orientation) override { return orientation == 1; }
#else
    bool shouldAutorotateToInterfaceOrientation(int orientation) const { return orientation == 1; }
#endif

    float fractionToDecimal(const QString &text) const;

    // Picker data source and delegate.
    int numberOfComponentsInPickerView() const { return 3; }
    int numberOfRowsInComponent(int component) const;
    double rowHeightForComponent(int) const { return RowHeight; }
    double widthForComponent(int) const { return ComponentWidth; }
    // The text of a row's label.
    QString titleForRow(int row, int component) const;

    QStringList sampleRateArray() const { return m_sampleRateArray; }
    QStringList sampleSizeArray() const { return m_sampleSizeArray; }
    QWidget *_testPicker() const { return m_testPicker; }
    void reloadAllComponents();

private:
    void loadLists();

    QStringList m_sampleRateArray;
    QStringList m_sampleSizeArray;
    QWidget *m_testPicker = nullptr;
    QListWidget *m_wheels[3] = {};
};
