// The bound on how deep a node tree may be.
//
// The walks over a tree (drawing and its collect pass, picking, the update
// walk, name and id lookups, light-list resolution, cloning, destruction)
// recurse once per level, so a tree of unbounded depth from a file could run
// a thread out of stack and take the browser's process down with it. Rather
// than turning each of them into a loop with its own explicit stack (the
// renderer's visits save and restore transform, visibility and light state per
// level, and every node class adds work before or after its children), every
// tree is kept within kMaxTreeDepth nodes from a root to its deepest leaf, the
// root and the leaf included:
// - the decoder refuses a file whose groups would nest deeper (a group's
//   payload fails, DecodeError::treeTooDeep), so nothing of it is shown;
// - GroupNode::addChild refuses a child whose subtree would not fit, which
//   covers trees built or rearranged at run time (a child added, a node moved
//   to another parent) and the content a clipart adopts (Clipart::adoptChild);
// - every node keeps the height of its subtree, so the test costs one walk up
//   the parents, itself bounded.
// The bound-box recompute and the state writer do not recurse at all; the
// walks that do have the stack use per level that bench/tree_depth_bench
// measures.
//
// Why 1024. The worlds authored for this system nest a few dozen levels at
// most (a character rig of transforms inside a placed group inside a clipart);
// 1024 leaves room for generated content far beyond that. Stack use per level,
// measured by bench/tree_depth_bench (x86-64, GCC 12; the worst of chains of
// general, level-of-detail and billboard transforms):
//
//   walk (thread)                      RelWithDebInfo   address sanitizer
//   drawing: collect + draw (update)        528               880
//   picking (UI)                            176               528
//   cloning (UI, script copies)             128               512
//   destruction (UI)                         32               336
//   update walk (update)                     32                80
//   name and id lookups (UI)                 48               208
//   bound boxes, state writer                 0                 0
//
// (The release build measures at or below the first column: 512 for drawing.)
//
// The update thread has loop::kUpdateThreadStackSize, 8 MiB: 1024 levels of
// drawing take 528 KiB optimised (6 %) and 880 KiB under the sanitizer (11 %).
// The UI thread is the host's; taking 1 MiB, the smallest default main-thread
// stack of the systems a browser ran on, 1024 levels of the worst UI walk take
// 176 KiB optimised (17 %), and 528 KiB under the sanitizer (52 %, which in
// this project's hosts runs on a main thread of the usual 8 MiB). The rest of
// each stack is left to what calls the walk (message dispatch, a script's
// native call, the rasteriser below a draw). tests/renderer/tree_depth_test.cpp
// runs every walk at the bound on threads of exactly those two sizes.
#pragma once

namespace kwm::scene {

inline constexpr int kMaxTreeDepth = 1024;

}  // namespace kwm::scene
