#pragma once
// Picture controls: a picture box and a picture button that draw a PNG picture, transparency and
// all, over whatever lies behind them, bound to controls that already exist or made anew. An
// object is no more than the bound control: every setting lives on the control itself, as dynamic
// properties under the names below, so it outlives the object that made it.
//
// Transparency is Qt's own: the bound control paints no background of its own, so the picture is
// drawn over what its parent painted, off screen, with no flicker and no screen snapshot.

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

class QAbstractButton;

namespace ui {

// Property names, as the controls carry them.
inline constexpr const char *kPngTypeProperty = "PngControl_Type";          // 2 picture box, 3 button
inline constexpr const char *kPngBackTypeProperty = "PngControl_BackType";  // draw mode
inline constexpr const char *kPngBackImageProperty = "PngControl_BackImage"; // picture box's picture
inline constexpr const char *kPngNormalImageProperty = "PngControl_NormalImage";
inline constexpr const char *kPngHoverImageProperty = "PngControl_OverlImage";
inline constexpr const char *kPngDownImageProperty = "PngControl_DownImage";
inline constexpr const char *kPngDisabledImageProperty = "PngControl_DisableImage";
inline constexpr const char *kPngDrawStateProperty = "Lumo_DrawState"; // 0 normal, 1 hover, 2 pressed, 3 disabled
inline constexpr const char *kPngFocusProperty = "PngControl_IsFoucs";
inline constexpr const char *kPngToolTipProperty = "Lumo_ToolTips";

// The draw modes: 1 stretch over the control; 2 fit inside it without enlarging, centred; any
// other value the picture's own size at the top left.
enum PngDrawMode { PngNatural = 0, PngStretch = 1, PngFit = 2 };
// Where a picture of `picture` size is drawn in a control of `control` size in `mode`.
QRect pngDrawRect(QSize picture, QSize control, int mode);

class PngControl {
public:
    virtual ~PngControl() = default;

    // Binds the control (answers false, changing nothing, for none).
    bool bindWindow(QWidget *control);
    QWidget *windowHandle() const { return control_; }
    bool isWindow() const { return !control_.isNull(); }
    void setProperty(const char *name, const QVariant &value);
    QVariant getProperty(const char *name) const; // 0 when absent
    // Sets the control's tooltip; a second call changes the text. `placement` is kept for the
    // callers that give it: Qt places tips by itself.
    void setToolTip(const QString &text, int placement = 1);
    // Moves and sizes the control; a value not given keeps the current one.
    void moveWindow(std::optional<int> left = {}, std::optional<int> top = {}, std::optional<int> width = {},
                    std::optional<int> height = {}, bool noRedraw = false);
    // Repaints the control and what lies under it.
    void invalidate();

protected:
    QPointer<QWidget> control_;
};

class PngPictureBox : public PngControl {
public:
    // Makes a picture box inside `parent` at the given place and binds it.
    QWidget *create(QWidget *parent, int left, int top, int width, int height);
    bool attach(QWidget *control, const QImage &picture = {});
    void setImage(const QImage &picture);
    // Decodes the bytes (nothing when they are no picture) and shows the picture.
    void setImageBytes(const std::string &bytes);
    void setBackType(int mode);
};

class PngButton : public PngControl {
public:
    QWidget *create(QWidget *parent, int left, int top, int width, int height, const QString &caption);
    bool attach(QAbstractButton *button, const QImage &normal = {});
    // The pictures of the four states; a state without a picture shows the normal one.
    void setStateImages(const QImage &normal, const QImage &hover = {}, const QImage &down = {},
                        const QImage &disabled = {});
    void setStateImageBytes(const std::string &normal, const std::string &hover = {}, const std::string &down = {},
                            const std::string &disabled = {});
    void setBackType(int mode);
};

} // namespace ui
