// Small documents for the parser tests.
#pragma once

#include <string>
#include <vector>

#include "model/model.h"
#include "parser/document_parser.h"

namespace brix::testing {

// Parses a copy of the text (the parser works in place).
inline RefPtr<CompositionModel> parseText(const std::string& json)
{
    std::vector<char> text(json.begin(), json.end());
    text.push_back('\0');
    return parseFront(text.data(), json.size(), "");
}

// A document around the given layers array body and further top-level members.
inline std::string document(const std::string& layers, const std::string& more = "")
{
    return R"({"v":"5.7.1","fr":30,"ip":0,"op":60,"w":100,"h":100,"layers":[)" + layers + "]" +
           (more.empty() ? "" : "," + more) + "}";
}

// A shape layer holding the given shapes array body.
inline std::string shapeLayer(const std::string& shapes, const std::string& more = "")
{
    return R"({"ty":4,"ks":{},"shapes":[)" + shapes + "]" + (more.empty() ? "" : "," + more) + "}";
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
