#pragma once

#include <QString>

#include <memory>

// The error shape of the sharing clients: a domain, a code, a message and the error it
// follows from (a parser's trace chains inner to outer this way).
struct ShareError
{
    QString domain;
    int code = 0;
    QString description;
    std::shared_ptr<const ShareError> underlying;

    // The innermost error of the chain (this one when it has no underlying error).
    const ShareError &innermost() const
    {
        const ShareError *e = this;
        while (e->underlying)
            e = e->underlying.get();
        return *e;
    }
};
