/*
 * Builds one list row at fixed positions and passes a click on its delete button on as a signal.
 * Both label makers end in style(), which gives position and colour, so the two kinds of label
 * look alike.
 */
#include "ZOVAAlarmCell.h"

#include "ImageButton.h"
#include "UIImageVSExtensions.h"
#include "DarkLook.h"
#include "FitLabel.h"

#include <QLabel>

ZOVAAlarmCell::ZOVAAlarmCell(QWidget *parent) : QWidget(parent)
{
    resize(320, RowHeight);
    // The texts given here are only placeholders until the host sets its own.
    m_idLabel = makeLabel({3, 8, 27, 21}, QStringLiteral("99."));
    m_unitLabel = makeLabel({33, 8, 28, 21}, QStringLiteral("mV"));
    m_nameLabel = makeFitLabel({66, 8, 52, 21}, QStringLiteral("cnn"));
    // A gap before the delete button.
    m_rangeLabel = makeFitLabel({122, 8, 158, 21}, QStringLiteral("DC 10mV-DC 100mV"));
    // The range label ends at 122 + 158 = 280, four points before the button.
    m_delButton = new ImageButton(this);
    m_delButton->setGeometry(284, 3, 32, 33);
    m_delButton->setBackgroundImage(QPixmap::fromImage(UIImageVSExtensions::imageNamed("Tool_Icon_Delete", "png")));
    // The signal carries the cell itself, so the receiver can read the tag as it is at the click,
    // even after the row was reused.
    connect(m_delButton, &QAbstractButton::clicked, this, [this] { emit deleteButtonAction(this, m_delButton); });
}

void ZOVAAlarmCell::style(QLabel *label, const QRect &frame)
{
    label->setGeometry(frame);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(DarkLook::Text));
}

QLabel *ZOVAAlarmCell::makeLabel(const QRect &frame, const QString &text)
{
    auto *label = new QLabel(text, this);
    QFont f = label->font();
    f.setPixelSize(16);
    label->setFont(f);
    style(label, frame);
    return label;
}

FitLabel *ZOVAAlarmCell::makeFitLabel(const QRect &frame, const QString &text)
{
    auto *label = new FitLabel(16, true, this);
    style(label, frame);
    label->setText(text);
    return label;
}
