#pragma once
// The line window's status bar StatusBar1: the lamp before the status text, the panel
// "status" with the line's status text, the panel "callerid" with the caller of the current
// call, and a third panel without a key. The engine, line control and the fax side write
// them; other windows read them.

#include <QList>
#include <QString>

class QLabel;
class QStatusBar;
class QWidget;

class LineStatusDisplay {
public:
    // Builds the status bar as a child of the window.
    explicit LineStatusDisplay(QWidget *window);

    QStatusBar *bar() const { return m_bar; }
    // A panel by key ("status", "callerid"), or by its position 1 to 3; nullptr for any other.
    QLabel *panel(const QString &key = QStringLiteral("status")) const;
    QLabel *panelAt(int position) const;
    // The lamp's picture key ("green", "red"); an empty key removes the picture.
    void setLamp(const QString &key);
    QString lamp() const { return m_lampKey; }

private:
    QStatusBar *m_bar;
    QLabel *m_lamp;
    QString m_lampKey;
    QList<QLabel *> m_panels;
};
