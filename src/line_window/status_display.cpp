/*
 * Builds the status bar of a line window and gives access to its parts. The labels are kept in the
 * order they are added, so a panel can be found by its key, held as the object name, or by its
 * position.
 */
#include "line_window/status_display.h"

#include "widgets/pictures.h"

#include <QLabel>
#include <QStatusBar>

LineStatusDisplay::LineStatusDisplay(QWidget *window)
    : m_bar(new QStatusBar(window))
{
    m_bar->setObjectName(QStringLiteral("StatusBar1"));
    m_bar->setSizeGripEnabled(false);
    const struct {
        const char *key;
        const char *text;
        int stretch;
    } panels[] = { { "status", "Status: Not Active", 3 }, { "callerid", "", 3 }, { "", "", 2 } };
    // The lamp stands before the status text.
    m_lamp = new QLabel(m_bar);
    m_lamp->setObjectName(QStringLiteral("statusLamp"));
    m_bar->addWidget(m_lamp);
    for (const auto &panel : panels) {
        auto *label = new QLabel(QString::fromLatin1(panel.text), m_bar);
        label->setObjectName(QString::fromLatin1(panel.key));
        // The stretches share the width 3:3:2; the lamp has none and keeps its own size.
        m_bar->addWidget(label, panel.stretch);
        m_panels.append(label);
    }
}

QLabel *LineStatusDisplay::panel(const QString &key) const
{
    for (QLabel *label : m_panels) {
        // The third panel's name is empty, so without this test an empty key would find it.
        if (!key.isEmpty() && label->objectName() == key)
            return label;
    }
    return nullptr;
}

QLabel *LineStatusDisplay::panelAt(int position) const
{
    // Positions count from 1: position 1 reads list item 0, and 0 or 4 gives nullptr.
    return position >= 1 && position <= m_panels.size() ? m_panels.at(position - 1) : nullptr;
}

void LineStatusDisplay::setLamp(const QString &key)
{
    m_lampKey = key;
    m_lamp->setPixmap(key.isEmpty() ? QPixmap() : picture(key).pixmap(QSize(12, 12)));
}
