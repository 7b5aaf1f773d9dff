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

    // Unlinks the chain one error at a time: a parser's trace can be hundreds of thousands long,
    // and freeing it link by link through the destructors would recurse once per error.
    ~ShareError()
    {
        std::shared_ptr<const ShareError> next = std::move(underlying);
        while (next && next.use_count() == 1) {
            // Sole owner: nobody else sees the error, so taking its link is safe.
            std::shared_ptr<const ShareError> after = std::move(const_cast<ShareError &>(*next).underlying);
            next = std::move(after);
        }
    }

    // The innermost error of the chain (this one when it has no underlying error).
    const ShareError &innermost() const
    {
        const ShareError *e = this;
        while (e->underlying)
            e = e->underlying.get();
        return *e;
    }
};
