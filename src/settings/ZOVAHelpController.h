#pragma once

#include "ZOVARootController.h"

// The help screen: its layout is its whole content, and nothing opens it.
class ZOVAHelpController : public ZOVARootController
{
    Q_OBJECT
public:
    explicit ZOVAHelpController(QWidget *parent = nullptr)
        : ZOVARootController(QStringLiteral("ZOVAHelpController"), parent)
    {
    }
};
