#include "telephony/tapi2.h"

#include <QTest>

class TestTapi2 : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void errorTexts_data()
    {
        QTest::addColumn<quint32>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("first") << 0x80000001u << "LINEERR_ALLOCATED [80000001]";
        QTest::newRow("in use") << 0x8000000Fu << "LINEERR_INUSE [8000000F]";
        QTest::newRow("before the gap") << 0x80000030u << "LINEERR_INVALMESSAGEID [80000030]";
        QTest::newRow("after the gap") << 0x80000032u << "LINEERR_INVALPARAM [80000032]";
        QTest::newRow("reinit") << 0x80000052u << "LINEERR_REINIT [80000052]";
        QTest::newRow("last") << 0x8000005Cu << "LINEERR_DIALVOICEDETECT [8000005C]";
        QTest::newRow("unused 4") << 0x80000004u << "Unknown TAPI Error! [80000004]";
        QTest::newRow("unused 31") << 0x80000031u << "Unknown TAPI Error! [80000031]";
        QTest::newRow("past the last") << 0x8000005Du << "Unknown TAPI Error! [8000005D]";
        QTest::newRow("no sign bit") << 5u << "Unknown TAPI Error! [5]";
        QTest::newRow("success") << 0u << "Unknown TAPI Error! [0]";
        QTest::newRow("all bits") << 0xFFFFFFFFu << "Unknown TAPI Error! [FFFFFFFF]";
    }
    void errorTexts()
    {
        QFETCH(quint32, code);
        QFETCH(QString, text);
        QCOMPARE(TapiErrorText(code), text);
    }
};

QTEST_MAIN(TestTapi2)
#include "tst_tapi2.moc"
