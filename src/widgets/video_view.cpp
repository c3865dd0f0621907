/*
 * Shows a telephony video window as a widget. ViewOfWindow, the object handed out, owns a
 * VideoView and passes each change on to follow, which copies the window's state to the widget;
 * frames take another path, from the sink's signal to a repaint that fetches the latest one.
 */
#include "widgets/video_view.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

// Keeps a view for the window; a view that went with the widget it was docked in is made
// again at the next change.
class ViewOfWindow final : public Tel::VideoWindowView {
public:
    explicit ViewOfWindow(Tel::VideoWindow &window)
        : m_window(window)
    {
        windowChanged();
    }
    // Widgets cannot outlive the application; a call kept past it leaves its view alone.
    ~ViewOfWindow() override
    {
        if (QCoreApplication::instance())
            delete m_view.data();
    }

    void windowChanged() override
    {
        if (!m_view)
            m_view = new VideoView(m_window);
        m_view->follow();
    }

private:
    Tel::VideoWindow &m_window;
    // Becomes null by itself when an owner widget deletes its docked child, so neither the
    // destructor nor windowChanged touches a dead view.
    QPointer<VideoView> m_view;
};

} // namespace

VideoView::VideoView(Tel::VideoWindow &window)
    : m_window(window)
{
    setObjectName(QStringLiteral("VideoWindow"));
    // Promises that paintEvent covers the whole widget, which its black fill does; Qt then skips
    // the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (QVideoSink *sink = window.videoSink())
        connect(sink, &QVideoSink::videoFrameChanged, this, qOverload<>(&QWidget::update));
}

void VideoView::follow()
{
    auto *owner = qobject_cast<QWidget *>(m_window.owner());
    if (parentWidget() != owner || (!owner && !isWindow()))
        setParent(owner);
    if (owner) {
        setGeometry(m_window.left(), m_window.top(), m_window.width(), m_window.height());
    } else {
        const Qt::WindowFlags flags = thinBorder() ? Qt::Window | Qt::FramelessWindowHint : Qt::Window;
        if (windowFlags() != flags)
            setWindowFlags(flags);
        setWindowTitle(m_window.caption());
        move(m_window.left(), m_window.top());
        resize(m_window.width(), m_window.height());
    }
    // Comes last because setParent and setWindowFlags both hide the widget.
    setVisible(m_window.isVisible());
    update();
}

bool VideoView::thinBorder() const
{
    return m_window.windowStyle() == Tel::VideoWindow::kStyleThinBorder;
}

void VideoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QVideoSink *sink = m_window.videoSink();
    const QImage picture = sink ? sink->videoFrame().toImage() : QImage();
    // Stretched to the whole widget, without keeping the picture's proportions.
    if (!picture.isNull())
        painter.drawImage(rect(), picture);
    if (thinBorder()) {
        painter.setPen(palette().color(QPalette::Mid));
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so it is
        // drawn smaller.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

std::unique_ptr<Tel::VideoWindowView> makeVideoView(Tel::VideoWindow &window)
{
    return std::make_unique<ViewOfWindow>(window);
}
