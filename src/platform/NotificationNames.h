#pragma once

#include <QLatin1StringView>

// Every notification name the app posts or observes, defined once. The texts are the
// app's own wire between components and must not change.
namespace Notifications {
inline constexpr QLatin1StringView ReceiveData{"Notification_Receive_Data"};
inline constexpr QLatin1StringView ConnectionSetup{"Notification_Connection_Setup"};
inline constexpr QLatin1StringView ConnectionLost{"Notification_Connection_Lost"};
inline constexpr QLatin1StringView MainReceiveName{"Notification_Main_Receive_Name"};
inline constexpr QLatin1StringView BluetoothConnected{"BLUETOOTH_CONNECTE"};
inline constexpr QLatin1StringView BluetoothDisconnected{"BLUETOOTH_DIS_CONNECTE"};
inline constexpr QLatin1StringView Cancel{"Notification_Cancel"};
inline constexpr QLatin1StringView SaveData{"Notification_Save_Data"};
inline constexpr QLatin1StringView StartAutoRecord{"Notification_Start_Auto_Record"};
inline constexpr QLatin1StringView UpdateAlarms{"UPDATE_ALARMS"};
inline constexpr QLatin1StringView EngineerRecord{"Notification_Engineer_Record"};
inline constexpr QLatin1StringView AccessoryConnectName{"Notification_Accessory_Connect_Name"};
inline constexpr QLatin1StringView AccessoryDisconnectName{"Notification_Accessory_Disconnect_Name"};
// A cloud backup replaced the local record store (posted on the thread that restored it).
inline constexpr QLatin1StringView CloudRestored{"Notification_Cloud_Restored"};
} // namespace Notifications
