#pragma once

#include <QString>

// The mobile number and password that the routing adds to addresses on the service's host:
// what the login window's fields hold, which after sign-in is what the user signed in with.
// The login window keeps it up to date as its fields change; the main window's routing reads
// it. The program makes one and gives it to both windows.
struct SignedInCredentials
{
    QString mobile;
    QString password;
};
