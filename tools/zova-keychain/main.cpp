// zova-keychain get|set|delete SERVICE ACCOUNT
// Reads, stores or deletes one item of the keychain the app uses (the session's secret
// service). "set" reads the password from standard input (one line), never from the
// command line, so it does not show up in process lists or shell history.
#include "SFHFKeychainUtils.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    QTextStream out(stdout);
    if (args.size() != 4 || !QStringList{"get", "set", "delete"}.contains(args.at(1))) {
        err << "usage: zova-keychain get|set|delete SERVICE ACCOUNT   (set reads the password from stdin)\n";
        return 2;
    }
    const QString &command = args.at(1);
    const QString &service = args.at(2);
    const QString &account = args.at(3);
    ShareError error;
    if (command == QLatin1String("get")) {
        const QString password = SFHFKeychainUtils::getPasswordForUsername(account, service, &error);
        if (error.code != 0) {
            err << "keychain error " << error.code << "\n";
            return 1;
        }
        if (password.isNull()) {
            err << "no such item\n";
            return 1;
        }
        out << password << "\n";
        return 0;
    }
    if (command == QLatin1String("set")) {
        QTextStream in(stdin);
        const QString password = in.readLine();
        if (password.isNull()) {
            err << "no password on standard input\n";
            return 2;
        }
        if (!SFHFKeychainUtils::storeUsername(account, password, service, true, &error)) {
            err << "keychain error " << error.code
                << (error.code == -25291 ? " (no secret service: nothing was stored)" : "") << "\n";
            return 1;
        }
        return 0;
    }
    if (!SFHFKeychainUtils::deleteItemForUsername(account, service, &error)) {
        err << "keychain error " << error.code << (error.code == -25300 ? " (no such item)" : "") << "\n";
        return 1;
    }
    return 0;
}
