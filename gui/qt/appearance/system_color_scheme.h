// Whether the desktop prefers dark. Qt 6.4 cannot say, so the desktop
// portal's org.freedesktop.appearance color-scheme is read over D-Bus (1
// prefers dark, 2 light) and followed through SettingChanged. Without a portal
// answer (no bus, no portal, "no preference") the platform palette decides:
// dark when its window colour's lightness is below one half.
#pragma once

#include <QObject>
#include <QPalette>
#include <QVariant>

#include <optional>

class QDBusVariant;

namespace vantrel::gui {

// A portal value: true dark, false light, none for anything else.
std::optional<bool> dark_of_portal_value(const QVariant& value);
bool dark_of_palette(const QPalette& palette);

class SystemColorScheme : public QObject {
    Q_OBJECT
public:
    explicit SystemColorScheme(QObject* parent = nullptr);

    // Starts asking the portal and watching the palette; the answer arrives later.
    void start();
    bool dark() const;

signals:
    void dark_changed(bool dark);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void portal_setting_changed(const QString& space, const QString& key, const QDBusVariant& value);

private:
    void set_portal(std::optional<bool> dark);
    void recompute(bool was_dark);

    std::optional<bool> portal_dark_;
    bool palette_dark_ = false;
};

}  // namespace vantrel::gui
