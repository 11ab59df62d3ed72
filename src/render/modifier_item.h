// The outline modifiers besides trims: merge paths, offset paths,
// pucker/bloat and zig-zag. Each replaces the outlines above it in its group
// for the paints that follow, like a trim.
#pragma once

#include <cstdint>
#include <vector>

#include "render/content_item.h"

namespace brix {

// Combines its outlines into the first of them (the others become empty).
// The result is kept and restored on frames where nothing moved.
class MergeItem final : public ModifierItem {
public:
    explicit MergeItem(const MergeModel* source) : model(source) {}
    void update(FrameTime, const Matrix&, float, LayerDirty) override {}
    void apply() override;

    const MergeModel* model;

private:
    Path mResult;
    bool mHasResult = false;
    bool mRefused = false;
};

// Modifiers that replace each outline by a function of it and of their
// animated properties; results are kept for frames where nothing moved.
class EachShapeModifierItem : public ModifierItem {
public:
    void apply() final;

protected:
    virtual void modify(const PathItem& shape, Path& path) = 0;
    // Set by update when a property changed since the last frame.
    bool mChanged = true;

private:
    std::vector<Path> mResults;
};

class OffsetItem final : public EachShapeModifierItem {
public:
    explicit OffsetItem(const OffsetModel* source) : model(source) {}
    void update(FrameTime frame, const Matrix& matrix, float alpha, LayerDirty dirty) override;
    const OffsetModel* model;

private:
    void modify(const PathItem& shape, Path& path) override;
    float mAmount = 0, mMiterLimit = 0;
};

class PuckerBloatItem final : public EachShapeModifierItem {
public:
    explicit PuckerBloatItem(const PuckerBloatModel* source) : model(source) {}
    void update(FrameTime frame, const Matrix& matrix, float alpha, LayerDirty dirty) override;
    const PuckerBloatModel* model;

private:
    void modify(const PathItem& shape, Path& path) override;
    float mAmount = 0;
};

class ZigZagItem final : public EachShapeModifierItem {
public:
    explicit ZigZagItem(const ZigZagModel* source) : model(source) {}
    void update(FrameTime frame, const Matrix& matrix, float alpha, LayerDirty dirty) override;
    const ZigZagModel* model;

private:
    void modify(const PathItem& shape, Path& path) override;
    float mRidges = 0, mSize = 0;
    bool mSmooth = false;
};

} // namespace brix
