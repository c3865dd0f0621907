#include "editor/panel_editors.h"

#include "core/conversions.h"
#include "editor/editor_host.h"
#include "editor/frm_external_cid_dk280.h"
#include "editor/frm_tts.h"
#include "editor/sql_form.h"
#include "script/script_model.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>

#include <limits>

QString gSQLConnect;
QString gSQLQuery;
QString gSQLFieldToGet;
QString gSQLVarStored;

void resetPanelEditors()
{
    gSQLConnect.clear();
    gSQLQuery.clear();
    gSQLFieldToGet.clear();
    gSQLVarStored.clear();
    SQLForm::setTestDriver(nullptr);
    frmTTS::setTestDriver(nullptr);
    frmExternalCIDDK280::setTestDriver(nullptr);
}

namespace PanelEditors {

namespace {

// A slot read as a whole number: its numeric value to the nearest whole number, a half to
// the even one; an empty text gives 0.
int slotNumber(const QString &slot)
{
    constexpr double kLimit = std::numeric_limits<int>::max();
    return int(Conv::roundHalfEven(qBound(-kLimit, Conv::val(slot), kLimit)));
}

} // namespace

bool editTextToSpeech(EditorHost &window, ScriptAction &record)
{
    frmTTS dialog(window.dialogParent());
    dialog.ScriptFormTag = window.Tag();
    // The text box breaks lines with LF; the script keeps CR LF, as a multi-line box gives.
    QString text = record.Param[5];
    dialog.TextToSpeak->setPlainText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    dialog.selectVoice(slotNumber(record.Param[6]));
    // A value outside a slider's range shows at the nearer end.
    dialog.RateSldr->setValue(slotNumber(record.Param[7]));
    if (record.Param[8].isEmpty())
        record.Param[8] = QStringLiteral("100");
    dialog.VolumeSldr->setValue(slotNumber(record.Param[8]));
    dialog.showModal();
    if (dialog.cancel)
        return false;
    record.Param[5] = dialog.TextToSpeak->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
    // Without any voice installed the stored position stays.
    if (dialog.VoiceCB->currentIndex() >= 0)
        record.Param[6] = QString::number(dialog.VoiceCB->currentIndex());
    record.Param[7] = QString::number(dialog.RateSldr->value());
    record.Param[8] = QString::number(dialog.VolumeSldr->value());
    return true;
}

bool editSqlQuery(EditorHost &window, ScriptAction &record)
{
    gSQLConnect = record.Param[1];
    gSQLQuery = record.Param[2];
    gSQLFieldToGet = record.Param[3];
    gSQLVarStored = record.Param[4];
    SQLForm dialog(window.dialogParent());
    dialog.ScriptFormTag = window.Tag();
    dialog.showModal();
    if (dialog.Tag != QLatin1String("ok"))
        return false;
    // Deleting the action gives back one use of the variable in slot 4, so choosing it
    // here takes one, as every other variable choice does.
    const QString before = record.Param[4];
    record.Param[1] = gSQLConnect;
    record.Param[2] = gSQLQuery;
    record.Param[3] = gSQLFieldToGet;
    record.Param[4] = gSQLVarStored;
    if (record.Param[4] != before) {
        window.SetVariableUseCount(before, -1);
        window.SetVariableUseCount(record.Param[4], 1);
    }
    return true;
}

bool editExternalCallerId(EditorHost &window, ScriptAction &record)
{
    gSQLConnect = record.Param[3];
    gSQLQuery = record.Param[4];
    frmExternalCIDDK280 dialog(window.dialogParent());
    dialog.ScriptFormTag = window.Tag();
    dialog.MaxWaitTime->setText(record.Param[2]);
    dialog.showModal();
    if (dialog.cancel)
        return false;
    record.Param[2] = dialog.MaxWaitTime->text();
    record.Param[3] = gSQLConnect;
    record.Param[4] = gSQLQuery;
    return true;
}

} // namespace PanelEditors
