import Orbelle.Base 1.0 as B

// The media kinds the room can show; each entry is a MediaReceiverModelElement.
B.ItemModel {}
