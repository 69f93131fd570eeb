#include "gui/images/Images.h"

#include <QtGlobal>

#include <mutex>

// Outside any namespace, as the resource initialiser's name requires.
static void initialise_robo_images()
{
    Q_INIT_RESOURCE(robo_images);
}

namespace robo {

void register_images()
{
    static std::once_flag once;
    std::call_once(once, [] { initialise_robo_images(); });
}

} // namespace robo
