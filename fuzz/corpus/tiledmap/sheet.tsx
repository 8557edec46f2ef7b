<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.8" tiledversion="1.8.2" name="sheet" tilewidth="64" tileheight="64" tilecount="3" columns="0">
 <grid orientation="orthogonal" width="1" height="1"/>
 <tile id="0">
  <image width="64" height="64" source="sheet000.png"/>
 </tile>
 <tile id="1">
  <image width="64" height="64" source="sheet001.png"/>
 </tile>
 <tile id="2">
  <image width="64" height="64" source="sheet002.png"/>
 </tile>
</tileset>
