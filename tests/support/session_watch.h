#pragma once
// What a line session has told so far, kept as a window would show it: the texts of its status
// panels, its lamp, its toolbar entries and captions, and every call state with its text.
// Tests of a line without a window read these instead of a window's labels.

#include "line/line_host.h"
#include "session/line_session.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

struct SessionWatch {
    explicit SessionWatch(LineSession &session)
    {
        QObject::connect(&session, &LineSession::panelTextChanged, &context,
            [this](int panel, const QString &text) { panels.insert(panel, text); });
        QObject::connect(
            &session, &LineSession::statusLampChanged, &context, [this](const QString &key) { lamp = key; });
        QObject::connect(&session, &LineSession::toolbarEntryChanged, &context,
            [this](const QString &key, bool enabled) { entries.insert(key, enabled); });
        QObject::connect(&session, &LineSession::toolbarCaptionChanged, &context,
            [this](const QString &key, const QString &caption, const QString &) { captions.insert(key, caption); });
        QObject::connect(&session, &LineSession::callStateChanged, &context,
            [this](qint32 state, const QString &text, const QString &caller) {
                states.append(state);
                texts.append(text);
                callers.append(caller);
            });
        QObject::connect(
            &session, &LineSession::nodeEntered, &context, [this](const QString &key) { nodes.append(key); });
    }

    // The status panel's text, as the line window's status bar shows it.
    QString status() const { return panels.value(PanelStatus); }
    QString callerPanel() const { return panels.value(PanelCaller); }
    // Whether a toolbar entry was last turned on; `otherwise` when the session never named it.
    bool entryEnabled(const QString &key, bool otherwise = false) const { return entries.value(key, otherwise); }

    QObject context;
    QHash<int, QString> panels;
    QString lamp;
    QHash<QString, bool> entries;
    QHash<QString, QString> captions;
    QList<qint32> states;
    QStringList texts;
    QStringList callers;
    QStringList nodes;
};
