// Pasting from a copy file: never a crash; a file that is accepted leaves a script whose
// every node has a keyed record and a parent that exists, in the tree and the key list alike.

#include "harness.h"

#include "script/action_clipboard.h"
#include "script/default_scripts.h"
#include "script/script_file.h"
#include "script/script_model.h"

#include <functional>

namespace {

// Every node of the key list has its keyed record and comes after its parent. A loaded
// script keeps a root-type record at the top whatever parent key it carries; a pasted
// record (from index firstPasted on) always names the parent it hangs at.
void checkWholeScript(const ScriptModel &model, int firstPasted)
{
    FUZZ_CHECK(model.ActionList.count() == model.Tree.count());
    for (int position = 0; position < model.ActionList.count(); ++position) {
        const QString key = model.ActionList.at(position);
        FUZZ_CHECK(!key.isEmpty());
        FUZZ_CHECK(model.Tree.contains(key));
        const int index = model.Tree.tagOf(key);
        FUZZ_CHECK(model.Actions.contains(index));
        const ScriptAction &record = model.Actions[index];
        FUZZ_CHECK(record.Key == key);
        const QString parent = model.Tree.parentOf(key);
        if (!parent.isEmpty()) {
            FUZZ_CHECK(record.ParentKey == parent);
            FUZZ_CHECK(model.ActionList.indexOf(parent) >= 0 && model.ActionList.indexOf(parent) < position);
        }
        if (index >= firstPasted)
            FUZZ_CHECK(!parent.isEmpty());
    }
}

// Pastes the records at every node of the script that takes a paste, each time into a fresh
// copy of the script.
void pasteEverywhere(const std::function<void(ScriptModel &)> &fill, const QList<ScriptAction> &records,
    const QList<ScriptVariable> &variables)
{
    ScriptModel script;
    fill(script);
    const QStringList keys = script.ActionList.keys();
    for (const QString &key : keys) {
        if (!ActionClipboard::acceptsPaste(script, key))
            continue;
        ScriptModel model;
        fill(model);
        const int before = model.ActionList.count();
        const int firstPasted = model.Actions.count() + 1;
        QString error;
        if (ActionClipboard::pasteRecords(model, key, records, &error)) {
            ActionClipboard::mergeVariables(model, variables);
            FUZZ_CHECK(model.ActionList.count() == before + records.size());
        } else {
            FUZZ_CHECK(model.ActionList.count() == before && !error.isEmpty());
        }
        checkWholeScript(model, firstPasted);
    }
}

// The script a line window loads from the same file, when it loads it.
bool loadsAsScript(const QByteArray &bytes, ScriptFileContent *content)
{
    return ScriptFile::parse(bytes, *content, nullptr) && ScriptFile::checkTree(content->Actions, nullptr);
}

void fillFromFile(ScriptModel &model, const ScriptFileContent &content)
{
    model.NextNodeNumber = ScriptFile::nextNodeNumberAfter(content.Actions, model.NextNodeNumber);
    model.Actions.replaceAll(content.Actions);
    model.replaceVariables(content.Variables);
    model.rebuildTree();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::programFolder();
    QList<ScriptAction> records;
    QList<ScriptVariable> variables;
    QString error;
    const QByteArray input = Fuzz::bytesOf(data, size);
    if (!ActionClipboard::parseCopyFile(input, records, variables, &error)) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    FUZZ_CHECK(!records.isEmpty());

    pasteEverywhere(DefaultScripts::fillAnsweringScript, records, variables);
    ScriptFileContent content;
    if (loadsAsScript(input, &content))
        pasteEverywhere([&content](ScriptModel &model) { fillFromFile(model, content); }, records, variables);
    return 0;
}
