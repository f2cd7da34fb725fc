// backgrounds.xml and the scene files.

#include <gtest/gtest.h>

#include "definitions/readers.h"
#include "definitions_fixtures.h"

namespace {

using definitions_fixtures::ReadText;

// Attributes count by position, not by name: field of view, three numbers for the eye, three for
// the target. The second camera sits inside a group and is found all the same.
TEST(BackgroundScene, ASecondCameraReplacesTheFirstWhole) {
  BackgroundScene scene;
  ReadText(
      "<scene><camera f='45' a='1' b='2' c='3' d='4' e='5' g='6'/>"
      "<group><camera f='30' a='7' b='8' c='9'/></group></scene>",
      scene, ReadBackgroundScene);
  EXPECT_EQ(scene.camera.field_of_view, 30.0f);
  EXPECT_EQ(scene.camera.eye, (Math::Vec3{7, 8, 9}));
  // The short second camera gives no target: it is the origin, not the first camera's.
  EXPECT_EQ(scene.camera.target, (Math::Vec3{0, 0, 0}));
}

TEST(BackgroundScene, EveryBlockAndListByPosition) {
  BackgroundScene scene;
  // The attribute letters carry no meaning; order alone decides. The preview plane has two extra
  // numbers in front, so its corners start at the third attribute. Objects are collected at
  // whatever depth they stand, and the unknown element is passed over.
  ReadText(
      "<scene>"
      "<interfaceplane a='1' b='2' c='3' d='4' e='5' f='6' g='7'/>"
      "<msgboxplane a='11' b='12' c='13' d='14' e='15' f='16' g='17'/>"
      "<tooltipplane a='21' b='22' c='23' d='24' e='25' f='26' g='27'/>"
      "<camerapreviewplane x='816' y='608' a='1' b='2' c='3' d='4' e='5' f='6' g='9.5'/>"
      "<deep><deeper><3dobject n='logo' a='1' b='2' c='3' d='4' e='5' f='6' g='7' h='8' i='9'/>"
      "</deeper></deep>"
      "<3dobject n='logo' a='9'/>"
      "<particle n='shine' e='shine.part' x='1' y='2' z='3'/>"
      "<customobject n='miniboard' x='1' y='2' z='3'/>"
      "<unknown n='x'/>"
      "</scene>",
      scene, ReadBackgroundScene);
  EXPECT_EQ(scene.interface_plane.corner_a, (Math::Vec3{1, 2, 3}));
  EXPECT_EQ(scene.interface_plane.corner_b, (Math::Vec3{4, 5, 6}));
  EXPECT_EQ(scene.interface_plane.depth, 7.0f);
  EXPECT_EQ(scene.msgbox_plane.corner_a, (Math::Vec3{11, 12, 13}));
  EXPECT_EQ(scene.msgbox_plane.depth, 17.0f);
  EXPECT_EQ(scene.tooltip_plane.corner_b, (Math::Vec3{24, 25, 26}));
  EXPECT_EQ(scene.tooltip_plane.depth, 27.0f);
  EXPECT_EQ(scene.camera_preview_plane.x, 816.0f);
  EXPECT_EQ(scene.camera_preview_plane.y, 608.0f);
  EXPECT_EQ(scene.camera_preview_plane.plane.corner_a, (Math::Vec3{1, 2, 3}));
  EXPECT_EQ(scene.camera_preview_plane.plane.corner_b, (Math::Vec3{4, 5, 6}));
  EXPECT_EQ(scene.camera_preview_plane.plane.depth, 9.5f);
  ASSERT_EQ(scene.objects.size(), 2u);
  EXPECT_EQ(scene.objects[0].name, "logo");
  EXPECT_EQ(scene.objects[0].position, (Math::Vec3{1, 2, 3}));
  EXPECT_EQ(scene.objects[0].rotation, (Math::Vec3{4, 5, 6}));
  EXPECT_EQ(scene.objects[0].scale, (Math::Vec3{7, 8, 9}));
  // A repeated name makes a second entry and does not overwrite the first. Only x is given, so y
  // and z are 0.
  EXPECT_EQ(scene.objects[1].position, (Math::Vec3{9, 0, 0}));
  ASSERT_EQ(scene.particles.size(), 1u);
  EXPECT_EQ(scene.particles[0].effect, "shine.part");
  EXPECT_EQ(scene.particles[0].position, (Math::Vec3{1, 2, 3}));
  ASSERT_EQ(scene.custom_objects.size(), 1u);
  EXPECT_EQ(scene.custom_objects[0].position, (Math::Vec3{1, 2, 3}));
  EXPECT_EQ(scene.custom_objects[0].scale, 0.0f);  // only three attributes
}

TEST(Backgrounds, EachRecordGetsItsSceneAndIsListedWhateverTheScene) {
  // One stale entry is put in beforehand. The size of 2 below, not 3, shows that reading starts
  // the list afresh.
  std::vector<BackgroundDefinition> backgrounds(1);
  std::vector<std::string> asked;
  ReadText(
      "<b><background i='1' n='menu' s='menu.xml' t='about'/><background i='2.5' n='game'/></b>",
      backgrounds, [&](XmlReader& reader, std::vector<BackgroundDefinition>& target) {
        // ReadBackgrounds takes the scene loader as a third argument, so this lambda fits it to
        // the two-argument form ReadText calls. The loader records what it is asked for and fills
        // in only the scene of menu.xml.
        ReadBackgrounds(reader, target, [&](const std::string& file, BackgroundScene& scene) {
          asked.push_back(file);
          if (file == "menu.xml") scene.camera.field_of_view = 60.0f;
        });
      });
  ASSERT_EQ(backgrounds.size(), 2u);
  // The second record names no scene file; the loader is still called, with an empty name.
  EXPECT_EQ(asked, (std::vector<std::string>{"menu.xml", ""}));
  EXPECT_EQ(backgrounds[0].id, 1);
  EXPECT_EQ(backgrounds[0].name, "menu");
  EXPECT_EQ(backgrounds[0].scene_file, "menu.xml");
  EXPECT_EQ(backgrounds[0].fourth_text, "about");
  EXPECT_EQ(backgrounds[0].scene.camera.field_of_view, 60.0f);
  // The id '2.5' is cut to 2. Its scene was left alone by the loader and keeps the default of 0.
  EXPECT_EQ(backgrounds[1].id, 2);
  EXPECT_EQ(backgrounds[1].scene.camera.field_of_view, 0.0f);
}

}  // namespace
