/*
 * Builds error values and turns them into one line of text. The errorWithCode forms start from
 * inDomain with the library's own domain, then add a file path or a cause. toString leaves out
 * empty parts and calls itself on the cause, so a chain of errors prints outermost first.
 */
#include "GAIError.h"

#include "GAIConstants.h"

QString GAIError::toString() const
{
    QString text = QStringLiteral("Error Domain=%1 Code=%2").arg(domain).arg(code);
    if (!description.isEmpty())
        text += QStringLiteral(" \"%1\"").arg(description);
    if (!filePath.isEmpty())
        text += QStringLiteral(" (%1)").arg(filePath);
    if (underlying)
        text += QStringLiteral(" underlying: ") + underlying->toString();
    return text;
}

GAIError GAIError::errorWithCode(int code)
{
    return inDomain(kGAIErrorDomain, code);
}

GAIError GAIError::errorWithCode(int code, const QString &description)
{
    return inDomain(kGAIErrorDomain, code, description);
}

GAIError GAIError::errorWithCode(int code, const QString &failedFilePath, const QString &description)
{
    GAIError e = inDomain(kGAIErrorDomain, code, description);
    e.filePath = failedFilePath;
    return e;
}

GAIError GAIError::errorWithCode(int code, const GAIError &underlying, const QString &description)
{
    GAIError e = inDomain(kGAIErrorDomain, code, description);
    // The cause is copied, so the caller's error may go away while this one is still in use.
    e.underlying = std::make_shared<GAIError>(underlying);
    return e;
}

GAIError GAIError::inDomain(const QString &domain, int code, const QString &description)
{
    GAIError e;
    e.domain = domain;
    e.code = code;
    e.description = description;
    return e;
}
