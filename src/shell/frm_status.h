#pragma once

#include <QWidget>

// The status window: every usable device with its call state, script and caller.
class frmStatus : public QWidget {
    Q_OBJECT
public:
    explicit frmStatus(QWidget *parent = nullptr);

    void AddPorts();
    void ChangeStatus(const QString &StatusText, const QString &ImageKey, int PortIndex);
    void ChangeScript(const QString &ScriptName, int PortIndex);
    void ChangeCallerID(const QString &CallerText, int PortIndex);
    void ChangeCalledID(const QString &CalledText, int PortIndex);
};
