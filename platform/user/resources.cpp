// Menus, icons and cursors from an instance's resource table, as handles.
#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QStyle>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <strings.h>
#include <vector>

#include "platform/user/native.h"
#include "platform/user/resources_native.h"

namespace zuvi::user {
namespace {

// Handles count up from a base of their own, so one kind is never taken for
// another and a made-up value is not found.
constexpr std::uintptr_t menuBase = 0x30000;
constexpr std::uintptr_t pictureBase = 0x40000;
constexpr std::uintptr_t step = 4;

// Icons and cursors share a handle type.
struct Picture {
    const IconResource *source = nullptr; // null for the system's own
    QIcon icon;
    bool isCursor = false;
    Qt::CursorShape shape = Qt::ArrowCursor;
};

// User-interface thread only.
std::vector<const MenuResource *> &menus() {
    static std::vector<const MenuResource *> loaded;
    return loaded;
}
std::vector<Picture> &pictures() {
    static std::vector<Picture> loaded;
    return loaded;
}

template <typename Handle> Handle handleAt(std::uintptr_t base, std::size_t index) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): handles are numbers, never dereferenced
    return reinterpret_cast<Handle>(base + index * step);
}

template <typename Handle>
std::optional<std::size_t> indexOf(Handle handle, std::uintptr_t base, std::size_t count) {
    auto value = reinterpret_cast<std::uintptr_t>(handle);
    if (value < base || (value - base) % step != 0 || (value - base) / step >= count) {
        return std::nullopt;
    }
    return (value - base) / step;
}

bool sameName(LPCSTR a, LPCSTR b) {
    return a != nullptr && b != nullptr && !IS_INTRESOURCE(b) && strcasecmp(a, b) == 0;
}

bool isSystemName(LPCSTR name, LPCSTR systemName) {
    return IS_INTRESOURCE(name) && name == systemName;
}

// The sizes a desktop asks a window's icon for (the hicolor theme's set the
// program installs): a task bar or a switcher then shows the picture at
// its own size, not one 32-pixel picture it must scale itself.
constexpr int desktopIconSides[] = {16, 32, 48, 64, 128, 256};

// The picture at width x height pixels: each pixel takes the source pixel
// its centre falls in, so the edges stay hard and the picture's own size
// maps every pixel to itself, as the installed icon files are drawn.
QImage imageOf(const IconResource &resource, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const int sy = (2 * y + 1) * resource.height / (2 * height);
        auto *row = reinterpret_cast<uint32_t *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int sx = (2 * x + 1) * resource.width / (2 * width);
            // The palette has 16 entries; a stray index cannot read past it.
            BYTE index = resource.pixels[static_cast<size_t>(sy) * resource.width + sx] & 0x0F;
            row[x] = gdi::pixelOf(resource.palette[index]);
        }
    }
    return image;
}

QIcon iconFromResource(const IconResource &resource) {
    QIcon icon(QPixmap::fromImage(imageOf(resource, resource.width, resource.height)));
    for (int side : desktopIconSides) {
        if (side != resource.width || side != resource.height) {
            icon.addPixmap(QPixmap::fromImage(imageOf(resource, side, side)));
        }
    }
    return icon;
}

HICON addPicture(Picture picture) {
    pictures().push_back(std::move(picture));
    return handleAt<HICON>(pictureBase, pictures().size() - 1);
}

} // namespace

const MenuResource *menuOf(HMENU menu) {
    std::optional<std::size_t> index = indexOf(menu, menuBase, menus().size());
    return index ? menus()[*index] : nullptr;
}

QIcon iconOf(HICON icon) {
    std::optional<std::size_t> index = indexOf(icon, pictureBase, pictures().size());
    return index && !pictures()[*index].isCursor ? pictures()[*index].icon : QIcon();
}

QCursor cursorOf(HCURSOR cursor) {
    std::optional<std::size_t> index = indexOf(cursor, pictureBase, pictures().size());
    return index && pictures()[*index].isCursor ? QCursor(pictures()[*index].shape)
                                                : QCursor(Qt::ArrowCursor);
}

} // namespace zuvi::user

HMENU LoadMenuA(HINSTANCE instance, LPCSTR name) {
    const ResourceTable *table = resourcesOfInstance(instance);
    if (table == nullptr) {
        return nullptr;
    }
    for (int i = 0; i < table->menuCount; ++i) {
        const MenuResource &menu = table->menus[i];
        if (!zuvi::user::sameName(menu.name, name)) {
            continue;
        }
        auto &loaded = zuvi::user::menus();
        auto found = std::find(loaded.begin(), loaded.end(), &menu);
        std::size_t index = static_cast<std::size_t>(found - loaded.begin());
        if (found == loaded.end()) {
            loaded.push_back(&menu);
        }
        return zuvi::user::handleAt<HMENU>(zuvi::user::menuBase, index);
    }
    return nullptr;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    using zuvi::user::Picture;
    auto &loaded = zuvi::user::pictures();
    if (instance == nullptr) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the system's icons are named by number
        if (!zuvi::user::isSystemName(name, IDI_APPLICATION)) {
            return nullptr;
        }
        for (std::size_t i = 0; i < loaded.size(); ++i) {
            if (!loaded[i].isCursor && loaded[i].source == nullptr) {
                return zuvi::user::handleAt<HICON>(zuvi::user::pictureBase, i);
            }
        }
        zuvi::user::ensureApplication();
        Picture picture;
        picture.icon = QApplication::style()->standardIcon(QStyle::SP_DesktopIcon);
        return zuvi::user::addPicture(std::move(picture));
    }
    const ResourceTable *table = resourcesOfInstance(instance);
    for (int i = 0; i < table->iconCount; ++i) {
        const IconResource &icon = table->icons[i];
        if (!zuvi::user::sameName(icon.name, name)) {
            continue;
        }
        for (std::size_t at = 0; at < loaded.size(); ++at) {
            if (loaded[at].source == &icon) {
                return zuvi::user::handleAt<HICON>(zuvi::user::pictureBase, at);
            }
        }
        zuvi::user::ensureApplication();
        Picture picture;
        picture.source = &icon;
        picture.icon = zuvi::user::iconFromResource(icon);
        return zuvi::user::addPicture(std::move(picture));
    }
    return nullptr;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    // The program has no cursors of its own; the arrow is the system's.
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the system's cursors are named by number
    if (instance != nullptr || !zuvi::user::isSystemName(name, IDC_ARROW)) {
        return nullptr;
    }
    auto &loaded = zuvi::user::pictures();
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        if (loaded[i].isCursor && loaded[i].shape == Qt::ArrowCursor) {
            return zuvi::user::handleAt<HCURSOR>(zuvi::user::pictureBase, i);
        }
    }
    zuvi::user::Picture picture;
    picture.isCursor = true;
    picture.shape = Qt::ArrowCursor;
    return zuvi::user::addPicture(std::move(picture));
}
