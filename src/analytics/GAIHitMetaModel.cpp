/*
 * Fills the process's single meta model from the field table, in row order, on first use.
 */
#include "GAIHitMetaModel.h"

#include "GAIHitFormat.h"

GAIHitMetaModel::GAIHitMetaModel()
{
    for (const auto &[key, info] : GAIHitFormat::hitMetaInfos())
        addField(info, key);
}

GAIHitMetaModel &GAIHitMetaModel::sharedInstance()
{
    static GAIHitMetaModel instance;
    return instance;
}
