/*
 * Runs the message housekeeping from inside the constructor and shows its progress as a growing
 * bar. Each reported percentage is painted into m_picture, which is then handed to the label. Only
 * after the housekeeping returns is the timer started, and its tick accepts the dialog.
 */
#include "messages/windows/checkdatabaseform.h"

#include "core/timer.h"
#include "messages/housekeeping.h"
#include "widgets/dialog_frame.h"

#include <QLabel>
#include <QPainter>

namespace {

const QColor kProgressColour(0, 128, 0);

} // namespace

checkdatabaseform::checkdatabaseform(QWidget *parent)
    // A tool window stays out of the task bar; no control box, no minimise or maximise.
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("checkdatabaseform"));
    setWindowTitle(QStringLiteral("Checking Database System, please Wait"));
    QFont bold = font();
    bold.setPointSizeF(8.25);
    bold.setBold(true);
    setFont(bold);
    setFixedSize(twipsRect(0, 0, 3855, 495).size());

    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Picture1->setLineWidth(1);
    QRect place = twipsRect(0, 0, 3768, 345);
    place.moveCenter(rect().center());
    Picture1->setGeometry(place);
    // Sized to the area inside the frame, so that 100 percent reaches the inner right edge.
    m_picture = QPixmap(Picture1->contentsRect().size());
    m_picture.fill(palette().color(QPalette::Window));
    Picture1->setPixmap(m_picture);

    centreOnScreen(this);

    Timer1 = new Timer(QStringLiteral("Timer1"), this, 100, false);
    connect(Timer1, &Timer::tick, this, [this] {
        Timer1->setEnabled(false);
        accept();
    });
    // The callback paints into m_picture and Picture1, so both must be set up before this call.
    PurgeDeletedMessages([this](int percent) { paintProgress(percent); });
    Timer1->setEnabled(true);
}

void checkdatabaseform::paintProgress(int percent)
{
    {
        // The painter ends with this block, before the pixmap is given to the label. At 37 percent
        // a picture 200 wide is filled for 74 pixels.
        QPainter painter(&m_picture);
        painter.fillRect(
            QRect(0, 0, m_picture.width() * qBound(0, percent, 100) / 100, m_picture.height()), kProgressColour);
    }
    Picture1->setPixmap(m_picture);
}
