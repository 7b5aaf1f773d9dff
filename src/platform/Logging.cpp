#include "Logging.h"

Q_LOGGING_CATEGORY(lcPlatform, "zova.platform")
Q_LOGGING_CATEGORY(lcLink, "zova.link")
Q_LOGGING_CATEGORY(lcFrames, "zova.frames")
Q_LOGGING_CATEGORY(lcStore, "zova.store")
Q_LOGGING_CATEGORY(lcSettings, "zova.settings")
Q_LOGGING_CATEGORY(lcCloud, "zova.cloud")
Q_LOGGING_CATEGORY(lcCharts, "zova.charts")
Q_LOGGING_CATEGORY(lcLive, "zova.live")
Q_LOGGING_CATEGORY(lcBrowse, "zova.browse")
Q_LOGGING_CATEGORY(lcShare, "zova.share")
Q_LOGGING_CATEGORY(lcAnalytics, "zova.analytics")
Q_LOGGING_CATEGORY(lcApp, "zova.app")
