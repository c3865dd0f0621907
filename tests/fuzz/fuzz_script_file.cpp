// The reader of the line window's script files: never a crash; a file it accepts writes back
// and reads again as the same script, and a second write gives the same bytes as the first.

#include "harness.h"

#include "script/script_file.h"
#include "script/script_model.h"

namespace {

// What the reader makes of the script it wrote itself: a file always holds notes and at
// least one variable record (an empty one when the script has none).
ScriptFileContent asWritten(ScriptFileContent content)
{
    if (content.Variables.isEmpty())
        content.Variables.append(ScriptVariable());
    content.HasNotes = true;
    return content;
}

void checkSameScript(const ScriptFileContent &expected, const ScriptFileContent &actual)
{
    FUZZ_CHECK(actual.Spare1 == expected.Spare1);
    FUZZ_CHECK(actual.Spare2 == expected.Spare2);
    FUZZ_CHECK(actual.Actions.size() == expected.Actions.size());
    for (qsizetype i = 0; i < actual.Actions.size(); ++i)
        FUZZ_CHECK(actual.Actions.at(i) == expected.Actions.at(i));
    FUZZ_CHECK(actual.Variables == expected.Variables);
    FUZZ_CHECK(actual.HasNotes == expected.HasNotes);
    FUZZ_CHECK(actual.Notes == expected.Notes);
}

// Loads the records as the line window does, so the tree code meets the file's records too.
void loadIntoModel(const ScriptFileContent &content)
{
    if (!ScriptFile::checkTree(content.Actions, nullptr))
        return;
    ScriptModel model;
    model.NextNodeNumber = ScriptFile::nextNodeNumberAfter(content.Actions, model.NextNodeNumber);
    model.Actions.replaceAll(content.Actions);
    model.replaceVariables(content.Variables);
    FUZZ_CHECK(model.rebuildTree());
    FUZZ_CHECK(model.Tree.count() == content.Actions.size());
    for (const ScriptAction &record : content.Actions)
        FUZZ_CHECK(nodeNumberOf(record.Key) < model.NextNodeNumber);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = Fuzz::bytesOf(data, size);
    ScriptFileContent first;
    QString error;
    if (!ScriptFile::parse(input, first, &error)) {
        FUZZ_CHECK(!error.isEmpty());
        return 0;
    }
    loadIntoModel(first);

    QByteArray written;
    // A script without its root or end node loads, but is never written back.
    if (!ScriptFile::checkRoot(first.Actions, nullptr)) {
        FUZZ_CHECK(!ScriptFile::encode(first, written, &error) && written.isEmpty());
        return 0;
    }
    FUZZ_CHECK(ScriptFile::encode(first, written, &error));
    ScriptFileContent second;
    FUZZ_CHECK(ScriptFile::parse(written, second, &error));
    checkSameScript(asWritten(first), second);

    QByteArray rewritten;
    FUZZ_CHECK(ScriptFile::encode(second, rewritten, &error));
    FUZZ_CHECK(rewritten == written);
    return 0;
}
