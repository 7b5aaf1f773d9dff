#pragma once

#include <QString>
#include <QStringView>

#include <atomic>

// Model code of the connected meter, written by the live screen from the accessory name
// and read by the frame finder, the A0 decoder and the key sender. 0 until a meter is
// seen; deliberately kept through a link loss.
inline std::atomic<int> devicetype{0};

// Model codes by accessory name, compared exactly on the upper-cased name in table order.
inline int deviceTypeForAccessoryName(QStringView name)
{
    struct Entry { const char16_t *name; int type; };
    static constexpr Entry table[] = {
        {u"VK-7370", 7370}, {u"VK-7380", 7380}, {u"VK-7140B", 7140}, {u"TL6052", 6052},
        {u"VK-7260BT", 7260}, {u"VK-715", 715}, {u"VK-7390", 7390},
    };
    const QString upper = name.toString().toUpper();
    for (const Entry &e : table) {
        if (upper == QStringView(e.name))
            return e.type;
    }
    return 1000;
}
