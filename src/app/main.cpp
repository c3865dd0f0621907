#include "shell/startup.h"
#include "widgets/pictures.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("parlomax"));
    QApplication::setWindowIcon(picture(QStringLiteral("answerphone")));
    if (!Main())
        return 0;
    return QApplication::exec();
}
