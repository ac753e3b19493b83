// Placeholder translation unit for a component that has no sources yet.
namespace seamcraft_detail {
[[maybe_unused]] static int empty_component = 0;
}
