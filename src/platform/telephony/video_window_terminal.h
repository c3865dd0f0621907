#pragma once
// The video window terminal: a window the call puts pictures into (the far end's, or the
// camera's on a preview). The window's properties live here; what draws it on the screen is a
// view the start-up's factory makes for each window, told of every change and gone with the
// window, so the lines run the same with no screen at all.

#include "platform/telephony/telephony.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace Tel {

// What draws one video window.
class VideoWindowView {
public:
    virtual ~VideoWindowView() = default;
    // A property of the window changed (caption, style, owner, place, size, visibility).
    virtual void windowChanged() = 0;
};
using VideoWindowViewFactory = std::function<std::unique_ptr<VideoWindowView>(VideoWindow &window)>;
// Every video window made from now on gets a view from the factory; without one it has none.
void setVideoWindowViewFactory(VideoWindowViewFactory factory);

class VideoWindowTerminal final : public Terminal, public VideoWindow {
public:
    // A plain window with a caption bar, as a new window has before it is placed.
    static constexpr long kStyleOverlapped = 0x00CF0000;

    VideoWindowTerminal(int mediaType, int direction);
    ~VideoWindowTerminal() override;

    QString terminalClass() const override;
    QString name() const override;
    int mediaType() const override { return m_mediaType; }
    int direction() const override { return m_direction; }
    int state() const override { return TMS_IDLE; }
    VideoWindow *videoWindow() override { return this; }

    int setCaption(const QString &caption) override;
    QString caption() const override { return m_caption; }
    int setWindowStyle(long style) override;
    long windowStyle() const override { return m_style; }
    int setOwner(QObject *owner) override;
    QObject *owner() const override { return m_owner; }
    int setLeft(int left) override;
    int left() const override { return m_left; }
    int setTop(int top) override;
    int top() const override { return m_top; }
    int setWidth(int width) override;
    int width() const override { return m_width; }
    int setHeight(int height) override;
    int height() const override { return m_height; }
    // While auto-show is on, the next picture that arrives shows the window.
    int setAutoShow(bool on) override;
    bool autoShow() const override { return m_autoShow; }
    int setVisible(bool on) override;
    bool isVisible() const override { return m_visible; }
    QVideoSink *videoSink() override { return m_sink.get(); }

private:
    template <typename Value> int change(Value &field, Value value)
    {
        field = value;
        windowChanged();
        return S_OK;
    }
    int changeSize(int &field, int value);
    void windowChanged();
    void pictureArrived();

    int m_mediaType;
    int m_direction;
    QString m_caption;
    long m_style = kStyleOverlapped;
    QPointer<QObject> m_owner;
    int m_left = 0;
    int m_top = 0;
    int m_width = 352;
    int m_height = 288;
    bool m_autoShow = false;
    bool m_showOnPicture = false;
    bool m_visible = false;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<VideoWindowView> m_view;
};

} // namespace Tel
