/*
 * Keeps the settings of a video window and leaves its display to a view made by a replaceable
 * factory. Frames put into the sink come back through videoFrameChanged, and the first one after
 * auto-show is set can make the window visible. Without a factory there is no view, and
 * windowChanged() does nothing.
 */
#include "platform/telephony/video_window_terminal.h"

#include <QVideoSink>

namespace Tel {

namespace {

VideoWindowViewFactory &viewFactory()
{
    static VideoWindowViewFactory factory;
    return factory;
}

} // namespace

void setVideoWindowViewFactory(VideoWindowViewFactory factory)
{
    viewFactory() = std::move(factory);
}

VideoWindowTerminal::VideoWindowTerminal(int mediaType, int direction)
    : m_mediaType(mediaType)
    , m_direction(direction)
    , m_sink(std::make_unique<QVideoSink>())
{
    QObject::connect(m_sink.get(), &QVideoSink::videoFrameChanged, m_sink.get(), [this] { pictureArrived(); });
    // The factory is read only here, so replacing it later leaves existing terminals with the view
    // they have. The sink already exists when the factory receives the terminal.
    if (viewFactory())
        m_view = viewFactory()(*this);
}

// The view goes before the sink it watches.
VideoWindowTerminal::~VideoWindowTerminal()
{
    m_view.reset();
}

QString VideoWindowTerminal::terminalClass() const
{
    return QString::fromLatin1(kVideoWindowTerminalClass);
}

QString VideoWindowTerminal::name() const
{
    return QStringLiteral("Video Window");
}

int VideoWindowTerminal::setCaption(const QString &caption)
{
    return change(m_caption, caption);
}

int VideoWindowTerminal::setWindowStyle(long style)
{
    return change(m_style, style);
}

int VideoWindowTerminal::setOwner(QObject *owner)
{
    m_owner = owner;
    windowChanged();
    return S_OK;
}

int VideoWindowTerminal::setLeft(int left)
{
    return change(m_left, left);
}

int VideoWindowTerminal::setTop(int top)
{
    return change(m_top, top);
}

int VideoWindowTerminal::setWidth(int width)
{
    return changeSize(m_width, width);
}

int VideoWindowTerminal::setHeight(int height)
{
    return changeSize(m_height, height);
}

int VideoWindowTerminal::changeSize(int &field, int value)
{
    // Zero passes; only negative sizes are refused, with the field unchanged.
    if (value < 0)
        return E_INVALIDARG;
    return change(field, value);
}

int VideoWindowTerminal::setAutoShow(bool on)
{
    // Each call with true arms the showing again, even when auto-show was already on.
    m_showOnPicture = on;
    return change(m_autoShow, on);
}

int VideoWindowTerminal::setVisible(bool on)
{
    return change(m_visible, on);
}

void VideoWindowTerminal::windowChanged()
{
    if (m_view)
        m_view->windowChanged();
}

void VideoWindowTerminal::pictureArrived()
{
    if (!m_autoShow || !m_showOnPicture)
        return;
    // Spent on the first picture, even if the window is already visible, so later frames do not
    // reopen a window hidden since.
    m_showOnPicture = false;
    if (!m_visible)
        setVisible(true);
}

} // namespace Tel
