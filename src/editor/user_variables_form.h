#pragma once
// The variables dialog: the script's variables with their use counts, to add to, delete from
// and pick one of. Tag is "ok" after Ok, "cancel" after Cancel, Escape or a close by the
// window manager; empty until then.

#include <QDialog>
#include <QString>

#include <functional>

class QListWidget;
class QPushButton;
class ScriptModel;

class Uservariablesform : public QDialog {
    Q_OBJECT
public:
    explicit Uservariablesform(QWidget *parent = nullptr);

    QString Tag;
    // Ok requires a selected variable.
    bool ForceSelection = false;
    QListWidget *variablelist;
    QPushButton *ButtonNewVariable;
    QPushButton *ButtonDeleteVariable;
    QPushButton *OkButton;
    QPushButton *CancelButton;

    // A variable at the end of the list, with its use count as item data.
    void addVariable(const QString &name, qint32 useCount);
    // The selected variable's name; empty when none is selected.
    QString selectedName() const;
    // Selects the last variable of the name; selects nothing when there is none.
    void selectName(const QString &name);

    int showModal();

    // What the operator does, also used by the test driver.
    void pressAdd();
    void pressDelete();
    void pressOk();
    void pressCancel();

    static void setTestDriver(std::function<void(Uservariablesform &)> driver);

    void reject() override;
};

// Shows the script's variables; after Ok rebuilds them from the list (every value empty) and
// answers the selected name ("" for none); after Cancel answers "-1", changing nothing.
QString showUserVariables(ScriptModel &script, QWidget *owner, bool ForceSelection, const QString &DefaultVariable);
