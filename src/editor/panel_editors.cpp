#include "editor/panel_editors.h"

#include "line/line_window.h"
#include "script/script_model.h"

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
}

namespace PanelEditors {

bool editTextToSpeech(ScriptFrm &window, ScriptAction &record)
{
    Q_UNUSED(window);
    Q_UNUSED(record);
    return false;
}

bool editSqlQuery(ScriptFrm &window, ScriptAction &record)
{
    Q_UNUSED(window);
    Q_UNUSED(record);
    return false;
}

bool editExternalCallerId(ScriptFrm &window, ScriptAction &record)
{
    Q_UNUSED(window);
    Q_UNUSED(record);
    return false;
}

} // namespace PanelEditors
