/*
 * Exercises the script model in memory, without files or windows. A node lives in three places
 * that the tests compare: its record in Actions, counted from 1, its place in Tree, and its key in
 * ActionList, which has an order of its own. Adding a node updates all three and uses up a number
 * from NextNodeNumber, while removing it from the tree leaves the record and the listed key
 * behind. Other tests cover the captions and pictures of action types, node keys, and the
 * variables with their expansion in texts. Each test builds its own model, so none depends on
 * another having run.
 */
#include "core/app_state.h"
#include "script/action_types.h"
#include "script/script_model.h"

#include <QTest>

#include <limits>

class TestScriptModel : public QObject {
    Q_OBJECT

private:
    // A root with its end node, as a new answering script has them.
    static void makeRootWithEnd(ScriptModel &model)
    {
        // The root takes number 1 and the end node number 2, so the first action a test adds
        // afterwards is record 3 with the key ID 3. The expected keys in the tests below rest on
        // this count.
        ScriptAction root;
        root.Type = ActionAnswerPhone;
        root.Key = NodeKey(model.NextNodeNumber++);
        root.CanInsert = kTrue;
        model.Actions.replaceAll({ root });
        // The tree is built from the records, so this has to follow replaceAll: adding the end
        // node needs a tree node for its parent, not just a record.
        QVERIFY(model.rebuildTree());
        QCOMPARE(model.AddChildAction(1, kTrue, QStringLiteral("Hangup the line"), ActionEnd, kFalse, kFalse), 2);
    }

    static QStringList childTypes(const ScriptModel &model, const QString &key)
    {
        // The order comes from the tree, and the tag of each node is the index of its record.
        // Types are returned as text, ready to compare with a plain list of strings.
        QStringList types;
        for (const QString &child : model.Tree.childrenOf(key))
            types.append(QString::number(model.Actions[model.Tree.tagOf(child)].Type));
        return types;
    }

private Q_SLOTS:
    void captionsAndPictures_data()
    {
        // The rows cover three things: codes with a caption, codes in the gaps and beyond both
        // ends, which give empty angle brackets and no picture, and codes that share a caption.
        // The invalid mailbox caption belongs to 800, 900 and 2200, each with its own picture, so
        // a caption does not identify a type.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("picture");
        QTest::newRow("root") << 0 << "<Answer Phone>"
                              << "answerphone";
        QTest::newRow("hangup") << 1 << "<Hangup>"
                                << "hangup";
        // The end node is a type of its own but looks the same as a hangup action.
        QTest::newRow("end node") << 9999 << "<Hangup>"
                                  << "hangup";
        QTest::newRow("unused 6") << 6 << "<>"
                                  << "";
        QTest::newRow("25") << 25 << "<>"
                            << "";
        QTest::newRow("299") << 299 << "<>"
                             << "";
        QTest::newRow("314") << 314 << "<>"
                             << "";
        QTest::newRow("-1") << -1 << "<>"
                            << "";
        QTest::newRow("10000") << 10000 << "<>"
                               << "";
        QTest::newRow("leave invalid") << 800 << "<IF Mailbox Number is Invalid>"
                                       << "leaveinvalid";
        QTest::newRow("process invalid") << 900 << "<IF Mailbox Number is Invalid>"
                                         << "processinvalid";
        QTest::newRow("fax invalid") << 2200 << "<IF Mailbox Number is Invalid>"
                                     << "mbinvalid";
        QTest::newRow("modem transfer") << 24 << "<Modem Transfer>"
                                        << "transfer";
        QTest::newRow("modem busy") << 2401 << "<Busy>"
                                    << "busy";
        QTest::newRow("modem not answered") << 2402 << "<Not Answered>"
                                            << "noanswer";
        QTest::newRow("transfer not answered") << 401 << "<Not Answered>"
                                               << "noanswer";
        QTest::newRow("star") << 311 << "<IF Digit = *>"
                              << "star";
        QTest::newRow("variable select") << 18 << "<Variable Select>"
                                         << "variablevalueselect";
        QTest::newRow("ask mailbox") << 11 << "<Ask & Check Mailbox Number>"
                                     << "askcheckmailbox";
    }
    void captionsAndPictures()
    {
        QFETCH(int, code);
        QFETCH(QString, caption);
        QFETCH(QString, picture);
        // The codes are held as int in the table and narrowed here; the largest, 10000, fits into
        // 16 bits, and -1 keeps its sign.
        QCOMPARE(actionCaptionOf(qint16(code)), caption);
        QCOMPARE(actionPictureKeyOf(qint16(code)), picture);
    }

    void nodeKeysReadBack()
    {
        QCOMPARE(NodeKey(12), QStringLiteral("ID 12"));
        QCOMPARE(nodeNumberOf(NodeKey(12)), 12);
        // A key without a readable number gives 0, which no node made here has, since numbering
        // starts at 1. The space is optional when reading, though NodeKey writes it.
        QCOMPARE(nodeNumberOf(QStringLiteral("IDfoo")), 0);
        QCOMPARE(nodeNumberOf(QStringLiteral("ID7")), 7);
    }

    void variablesMatchExactlyAndStoreTrimmed()
    {
        ScriptModel model;
        model.replaceVariables({ { QStringLiteral("CallerID"), QString(), 1 }, { QStringLiteral("P"), QString(), 0 } });
        // Spaces go from both ends of the value, while the one between the digit groups stays.
        model.SetVariableValue(QStringLiteral("CallerID"), QStringLiteral("  0123 456  "));
        QCOMPARE(model.Variables[1].Value, QStringLiteral("0123 456"));
        // Names are compared with their case, so this finds no variable, and a missing variable
        // reads as an empty text.
        QCOMPARE(model.GetVariableValue(QStringLiteral("callerid")), QString());
        // Setting a value does not create a variable: an unknown name is ignored and the count
        // stays at 2.
        model.SetVariableValue(QStringLiteral("Unknown"), QStringLiteral("x"));
        QCOMPARE(model.Variables.count(), 2);
    }

    void useCountNeverBelowZero()
    {
        ScriptModel model;
        model.replaceVariables({ { QStringLiteral("A"), QString(), 1 } });
        // Starting from 1, the count stops at 0. No negative rest is kept either, or the following
        // call with 2 could not end at exactly 2.
        model.SetVariableUseCount(QStringLiteral("A"), -3);
        QCOMPARE(model.Variables[1].UseCount, 0);
        model.SetVariableUseCount(QStringLiteral("A"), 2);
        QCOMPARE(model.Variables[1].UseCount, 2);
    }

    void blankNameChangesNotEvenTheEmptyRecord()
    {
        ScriptModel model;
        // A new model already holds one variable with an empty name. A use count set under a blank
        // name must not land on it, but a value set under the empty name does, so the two setters
        // treat this record differently.
        QCOMPARE(model.Variables.count(), 1);
        model.SetVariableUseCount(QStringLiteral("   "), 5);
        model.SetVariableUseCount(QString(), 5);
        QCOMPARE(model.Variables[1].UseCount, 0);
        model.SetVariableValue(QString(), QStringLiteral("v"));
        QCOMPARE(model.GetVariableValue(QString()), QStringLiteral("v"));
    }

    void expandVariables_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The rows with P and Q depend on this order, since the variables take their turn one
        // after the other in the order of the list.
        const QStringList pq { "P", "Q" };
        QTest::newRow("twice") << QStringList { "CallerID" } << QStringList { "555" } << "~CallerID~ and ~CallerID~"
                               << "555 and 555";
        QTest::newRow("apostrophes kept") << QStringList { "Name" } << QStringList { "O'Neil" } << "Hello ~Name~"
                                          << "Hello O'Neil";
        // The value brings its own placeholder back, and it is left alone: a variable is replaced
        // once and not until nothing is found, which would never end here.
        QTest::newRow("own placeholder once") << QStringList { "A" } << QStringList { "~A~" } << "x~A~y"
                                              << "x~A~y";
        // P turns the text into ~Q~, and Q, whose turn comes later, turns that into q.
        QTest::newRow("earlier holds later") << pq << QStringList { "~Q~", "q" } << "~P~"
                                             << "q";
        // The reverse case: when Q puts ~P~ into the text, the turn of P is already over, so the
        // placeholder stays.
        QTest::newRow("later holds earlier") << pq << QStringList { "p", "~P~" } << "~Q~"
                                             << "~P~";
        QTest::newRow("unknown stays") << pq << QStringList { "p", "q" } << "~R~ ~P~"
                                       << "~R~ p";
        // The empty name makes the placeholder two tildes in a row, and its empty value removes
        // them: a~~b becomes ab, while ~X~ has no variable and stays.
        QTest::newRow("no variables removes empty pairs") << QStringList { "" } << QStringList { "" } << "a~~b ~X~"
                                                          << "ab ~X~";
        QTest::newRow("no tilde") << pq << QStringList { "p", "q" } << "plain"
                                  << "plain";
    }
    void expandVariables()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, values);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        ScriptModel model;
        QList<ScriptVariable> variables;
        // Names and values are parallel lists, so each row needs as many values as names.
        for (int i = 0; i < names.size(); ++i)
            variables.append({ names.at(i), values.at(i), 0 });
        model.replaceVariables(variables);
        QCOMPARE(model.ExpandVariables(text), expected);
    }

    void addChildActionAsFirstChildReversesOrder()
    {
        ScriptModel model;
        makeRootWithEnd(model);
        // Each action goes in front of the children already there, so the last one added, the
        // label, ends up first and the end node stays last.
        for (qint16 type : { qint16(ActionSqlQuery), qint16(ActionDelay), qint16(ActionLabel) })
            model.AddChildAction(1, kTrue, QString(), type, kTrue, kTrue);
        QCOMPARE(childTypes(model, QStringLiteral("ID 1")), (QStringList { "19", "7", "23", "9999" }));
        // The list holds the same order by key: ID 3, 4 and 5 were given out in the order of
        // adding and stand reversed behind the root.
        QCOMPARE(model.ActionList.keys(), (QStringList { "ID 1", "ID 5", "ID 4", "ID 3", "ID 2" }));
        QCOMPARE(model.NextNodeNumber, 6);
        QCOMPARE(model.Actions[5].ParentKey, QStringLiteral("ID 1"));
        // Record 5 is the last one added, and a new action starts with all its parameters at their
        // default.
        QVERIFY(model.Actions[5].Param == ParamSlots());
    }

    void insertPositionRule()
    {
        ScriptModel model;
        makeRootWithEnd(model);
        // SQL at the root goes in first; a second SQL at the first goes in as its sibling.
        const int sql = model.AddChildAction(1, kFalse, QStringLiteral("Do SQL Query"), ActionSqlQuery, kTrue, kTrue);
        const int second
            = model.AddChildAction(sql, kFalse, QStringLiteral("Do SQL Query"), ActionSqlQuery, kTrue, kTrue);
        // The anchor was the first SQL action, yet the parent is the root: the new action became
        // its sibling, not its child.
        QCOMPARE(model.Actions[second].ParentKey, QStringLiteral("ID 1"));
        QCOMPARE(model.ActionList.keys(), (QStringList { "ID 1", "ID 3", "ID 4", "ID 2" }));
        QCOMPARE(model.Tree.childrenOf(QStringLiteral("ID 1")), (QStringList { "ID 3", "ID 4", "ID 2" }));

        // A Date/Time Select with its branch takes new actions as its next sibling.
        const int dateTime = model.AddChildAction(1, kTrue, QString(), ActionDateTimeSelect, kTrue, kTrue);
        // The branch and its end node are forced in as first children, because with kFalse the
        // position would follow the rule under test.
        const int branch = model.AddChildAction(dateTime, kTrue, QStringLiteral(" "), BranchTimeCorrect, kTrue, kFalse);
        const int end = model.AddChildAction(branch, kTrue, QStringLiteral(" "), ActionEnd, kFalse, kFalse);
        // The rule depends on the kind of node: a branch takes new actions inside, while a select
        // that has its branch and an end node do not.
        QCOMPARE(model.InsertAsFirstChild(model.Actions[dateTime].Key), kFalse);
        QCOMPARE(model.InsertAsFirstChild(model.Actions[branch].Key), kTrue);
        QCOMPARE(model.InsertAsFirstChild(model.Actions[end].Key), kFalse);
        const int after = model.AddChildAction(dateTime, kFalse, QString(), ActionDelay, kTrue, kTrue);
        QCOMPARE(model.Actions[after].ParentKey, QStringLiteral("ID 1"));
        const QStringList keys = model.ActionList.keys();
        // The list puts a new key directly behind its anchor, even when the anchor has children.
        // With the select as ID 5, its branch as ID 6 and the new delay as ID 8, the order is ID
        // 5, ID 8, ID 6, so the list is not a walk through the tree.
        QCOMPARE(keys.indexOf(model.Actions[after].Key), keys.indexOf(model.Actions[dateTime].Key) + 1);
        QCOMPARE(keys.indexOf(model.Actions[branch].Key), keys.indexOf(model.Actions[after].Key) + 1);
    }

    void deletedNodeKeepsRecordAndNumbers()
    {
        ScriptModel model;
        makeRootWithEnd(model);
        const int sql = model.AddChildAction(1, kTrue, QString(), ActionSqlQuery, kTrue, kTrue);
        model.Tree.removeSubtree(model.Actions[sql].Key);
        // Only the tree has lost the node. The record stays, and so does the listed key until
        // pruneActionList drops the keys that have no node.
        QCOMPARE(model.Actions.count(), 3);
        QCOMPARE(model.ActionList.count(), 3);
        model.pruneActionList();
        QCOMPARE(model.ActionList.keys(), (QStringList { "ID 1", "ID 2" }));
        const int next = model.AddChildAction(1, kTrue, QString(), ActionSqlQuery, kTrue, kTrue);
        // The kept record still occupies index 3, so the new one gets index 4, and its key does
        // not reuse the number of the removed node.
        QCOMPARE(next, 4);
        QCOMPARE(model.Actions[next].Key, QStringLiteral("ID 4"));
    }

    void anchorWithoutNodeChangesNothing()
    {
        ScriptModel model;
        makeRootWithEnd(model);
        model.Tree.removeSubtree(QStringLiteral("ID 2"));
        // Two ways to have no anchor: record 2 exists but its node is gone, and index 7 has no
        // record at all. Both return 0 and must use up neither a record nor a number.
        QCOMPARE(model.AddChildAction(2, kTrue, QString(), ActionDelay, kTrue, kTrue), 0);
        QCOMPARE(model.AddChildAction(7, kTrue, QString(), ActionDelay, kTrue, kTrue), 0);
        QCOMPARE(model.Actions.count(), 2);
        QCOMPARE(model.NextNodeNumber, 3);
    }

    void noNodeWhenTheNumbersAreUsedUp()
    {
        ScriptModel model;
        makeRootWithEnd(model);
        // One number is left to give out. The first call uses 2147483646 and moves the counter to
        // the maximum; the second is refused, as the counter could not go on without overflowing.
        model.NextNodeNumber = std::numeric_limits<qint32>::max() - 1;
        QVERIFY(model.AddChildAction(1, kTrue, QString(), ActionDelay, kTrue, kTrue) > 0);
        QCOMPARE(model.AddChildAction(1, kTrue, QString(), ActionDelay, kTrue, kTrue), 0);
        // The root, the end node and the one delay that was accepted; the refused call left no
        // record.
        QCOMPARE(model.Actions.count(), 3);
        QCOMPARE(model.NextNodeNumber, std::numeric_limits<qint32>::max());
    }
};

QTEST_GUILESS_MAIN(TestScriptModel)
#include "tst_script_model.moc"
