// Small documents for the parser tests.
#pragma once

#include <string>
#include <vector>

#include "model/model.h"
#include "parser/document_parser.h"
#include "support/document_builder.h"

namespace brix::testing {

// Parses a copy of the text (the parser works in place).
inline RefPtr<CompositionModel> parseText(const std::string& json)
{
    std::vector<char> text(json.begin(), json.end());
    text.push_back('\0');
    return parseFront(text.data(), json.size(), "");
}

// The shape items of the first layer of a document of one shape layer.
inline const List<ModelObject*>* shapesOf(const RefPtr<CompositionModel>& comp)
{
    if (!comp || comp->rootLayer->content.empty()) return nullptr;
    return &static_cast<LayerModel*>(comp->rootLayer->content[0])->content;
}

inline LayerModel* layerAt(const RefPtr<CompositionModel>& comp, uint32_t i)
{
    return static_cast<LayerModel*>(comp->rootLayer->content[i]);
}

} // namespace brix::testing
