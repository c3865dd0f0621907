// Writes "quillon.bin", the built-in call flow of the answer-phone edition, with the same
// script-file code the program reads it with.

#include "script/default_scripts.h"
#include "script/script_file.h"
#include "script/script_model.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: make_quillon <output file>\n";
        return 2;
    }
    ScriptModel model;
    DefaultScripts::fillAnswerPhoneFlow(model);
    QByteArray bytes;
    QString error;
    if (!ScriptFile::encode(ScriptFile::contentOf(model), bytes, &error)
        || !ScriptFile::writeFile(QString::fromLocal8Bit(argv[1]), bytes, &error)) {
        err << error << "\n";
        return 1;
    }
    return 0;
}
