// The actions that play prompts and take keys: Play Greeting, Get 1 Digit, Get Digits and
// Play Digits. Each starts its prompt or wait and returns; the prompt's end, the keys and
// the wait continue it.

#include "core/app_state.h"
#include "core/conversions.h"
#include "core/routines.h"
#include "core/timer.h"
#include "engine/call_engine.h"
#include "line/line_media.h"
#include "line/line_state.h"
#include "script/script_model.h"
#include "telephony/avi_wave.h"

void CallEngine::playGreeting(ScriptAction &action)
{
    const QString kind = action.Param[1];
    QString file;
    if (kind == QStringLiteral("variable")) {
        const QString value = m_script.GetVariableValue(action.Param[2]);
        const QString valueType = action.Param[3];
        bool inStore = true;
        if (valueType == QStringLiteral("mailbox") || valueType == QStringLiteral("normal")) {
            // A value that leads out of the prompt folder is no greeting of this system.
            file = valueType == QStringLiteral("mailbox")
                ? userPrompt(QStringLiteral("grt") + value + QStringLiteral(".wav"))
                : userPrompt(value + QStringLiteral(".wav"));
            inStore = isInsideFolder(file, gProgramDir + QStringLiteral("uservox"));
        } else {
            file = value;
        }
        if (!inStore || !FileExists(file))
            file = userPrompt(action.Param[9]);
    } else if (kind == QStringLiteral("file")) {
        file = userPrompt(action.Param[2]);
    } else if (kind == QStringLiteral("mailbox")) {
        file = userPrompt(QStringLiteral("grt") + action.Param[2] + QStringLiteral(".wav"));
    }
    // "text to speech": the line speaks the action's text for an empty name.
    const qint16 detect = action.Param[4] == QStringLiteral("no") ? 0 : 1;
    if (media().Tapiplaywavestart(file, detect, 0) == kTrue) {
        SetStatus(StatePlayingGreeting);
        DisplayStatus();
    } else {
        DoNext();
    }
}

void CallEngine::get1Digit(ScriptAction &action)
{
    m_state.Call->NrOfRetries = 0;
    DoPlayFileOrHangup(userPrompt(action.Param[1]), StateGet1Digit, wholeNumber(Conv::val(action.Param[5])));
}

// No prompt: the caller has four seconds for the first key, each key restarts the wait.
void CallEngine::getDigits(ScriptAction &)
{
    SetStatus(StateGetDigits);
    DisplayStatus();
    m_state.Call->DigitsEntered.clear();
    if (m_owner.DelayTimer)
        m_owner.DelayTimer->setInterval(4000);
    startTimer(m_owner.DelayTimer);
    media().TapiEnableDetectDigits();
}

// The variable's characters spoken one prompt each, a short pause between them and the
// action's pause after each group of G non-zero digits, joined into the line's scratch
// prompt.
void CallEngine::playDigits(ScriptAction &action)
{
    const QString text = m_script.GetVariableValue(action.Param[2]);
    if (text.isEmpty()) {
        if (media().Tapiplaywavestart(userPrompt(action.Param[1]), 0, 0) == kTrue) {
            SetStatus(StatePlayDigitsEmpty);
            DisplayStatus();
        } else {
            DoNext();
        }
        return;
    }
    const qint32 group = wholeNumber(Conv::val(action.Param[3]));
    const qint32 pauseSeconds = wholeNumber(Conv::val(action.Param[4]));
    QString list;
    qint32 counted = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char(','))
            list += systemPrompt(QStringLiteral("comma.wav,"));
        else if (c == QLatin1Char('.'))
            list += systemPrompt(QStringLiteral("point.wav,"));
        else
            list += systemPrompt(QString(c.toLower()) + QStringLiteral(".wav,"));
        if (Conv::val(QString(c)) > 0)
            ++counted;
        if (counted >= group) {
            counted = 0;
            if (pauseSeconds > 0)
                list += QStringLiteral("<%1>,").arg(qint64(pauseSeconds) * 1000);
        } else {
            list += QStringLiteral("<300>,");
        }
    }
    const QString scratch = gProgramDir + QStringLiteral("temp/comb") + tag() + QStringLiteral(".wav");
    // A join that gathers nothing leaves the previous scratch prompt, which then plays.
    CombineWaveFiles(list, scratch);
    if (media().Tapiplaywavestart(scratch, 0, 0) == kTrue) {
        SetStatus(StatePlayDigits);
        DisplayStatus();
    } else {
        DoNext();
    }
}
