#include "Logging.h"

Q_LOGGING_CATEGORY(lcPlatform, "zova.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLink, "zova.link", QtInfoMsg)
Q_LOGGING_CATEGORY(lcFrames, "zova.frames", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStore, "zova.store", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "zova.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCloud, "zova.cloud", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCharts, "zova.charts", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLive, "zova.live", QtInfoMsg)
Q_LOGGING_CATEGORY(lcBrowse, "zova.browse", QtInfoMsg)
Q_LOGGING_CATEGORY(lcShare, "zova.share", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAnalytics, "zova.analytics", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApp, "zova.app", QtInfoMsg)
