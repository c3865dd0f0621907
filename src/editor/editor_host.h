#pragma once
// What the editor's dialogs ask of the line window they edit: its tag, its script and
// editor, the user variables with their use counts, and the property panel of a node. The
// editor owns this interface; the line window implements it and names the function that
// finds a window by its tag.

#include <QString>
#include <QtGlobal>

#include <functional>

class QWidget;
class ScriptEditor;
class ScriptModel;

class EditorHost {
public:
    virtual ~EditorHost() = default;

    // The window the editor's dialogs open over.
    virtual QWidget *dialogParent() = 0;
    virtual QString Tag() const = 0;
    virtual ScriptModel &script() = 0;
    virtual ScriptEditor &editor() = 0;
    // The user variables to choose from: the name chosen, or "-1" when none was.
    virtual QString DisplayUserVariables(bool ForceSelection, const QString &DefaultVariable) = 0;
    virtual void SetVariableUseCount(const QString &sVariable, qint32 sValues) = 0;
    virtual void RedrawNodeInfo(const QString &Key) = 0;

    // The open window with the tag; nullptr when there is none (or no finder is set).
    static EditorHost *findByTag(const QString &tag);
    static void setFinder(std::function<EditorHost *(const QString &)> finder);
};
